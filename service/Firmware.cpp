// The bootloader kit: its binding, the callbacks it calls, firmware update and Compile.
#include "Unit1.h"

void TForm1::BindLoader() { Loader = OpenAVRootloader(this); }

KitResult TForm1::QueryInterface(const GUID &iid, void **object)
{
    if (iid == IID_BootloaderCallbacks || iid == IID_IInterface) {
        *object = static_cast<BootloaderCallbacks *>(this);
        return KIT_S_OK;
    }
    *object = nullptr;
    return KIT_E_NOINTERFACE;
}
// The window's lifetime is its own: the kit's references count nothing.
uint32_t TForm1::AddRef() { return 1; }
uint32_t TForm1::Release() { return 1; }
void TForm1::ProcessPendingMessages() {}
void TForm1::StateChanged() {}
void TForm1::AppendLogLine(const char16_t *text, int32_t)
{
    AppendLogLine(QString::fromUtf16(text, KitStringLength(text)));
}
KitString TForm1::GetSourceFileName() { return KitAllocString(nullptr, 0); }
KitString TForm1::GetExtraFileName() { return KitAllocString(nullptr, 0); }
KitString TForm1::GetContainerFileName() { return KitAllocString(nullptr, 0); }
KitString TForm1::AskPassword() { return KitAllocString(nullptr, 0); }
KitString TForm1::GetSignText() { return KitAllocString(nullptr, 0); }
KitTimingParameters TForm1::GetTimingParameters() { return {50, 20, 25, 20, 1, 0, 0}; }
IKitPort *TForm1::OpenConnection() { return nullptr; }
void TForm1::Button1Click() {}
void TForm1::Button11Click() {}
