#pragma once
// The reference counting and interface query every object of the kit shares: the count
// starts at 1 for the creator, and the last Release deletes the object.
#include "AVRootloader.h"

#include <atomic>

namespace kit {

template <typename Interface>
class RefCounted : public Interface {
public:
    KitResult QueryInterface(const GUID &iid, void **object) override
    {
        if (!object)
            return KIT_E_NOINTERFACE;
        if (iid == IID_IInterface || iid == ownIid()) {
            this->AddRef();
            *object = static_cast<Interface *>(this);
            return KIT_S_OK;
        }
        *object = nullptr;
        return KIT_E_NOINTERFACE;
    }
    uint32_t AddRef() override { return ++m_refs; }
    uint32_t Release() override
    {
        const uint32_t left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    virtual ~RefCounted() = default;
    // The interface's own identifier, answered besides IID_IInterface.
    virtual const GUID &ownIid() const = 0;

private:
    std::atomic<uint32_t> m_refs{1};
};

} // namespace kit
