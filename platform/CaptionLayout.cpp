#include "CaptionLayout.h"

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QVariant>
#include <algorithm>

namespace vcl {

std::vector<int> PlaceRow(const std::vector<RowItem> &row, int right, int gap)
{
    std::vector<int> places;
    int end = 0;
    bool pushes = false; // the control before is a caption, or has moved
    bool moved = false;
    for (size_t i = 0; i < row.size(); ++i) {
        const int x = pushes ? std::max(row[i].x, end + gap) : std::max(row[i].x, end);
        places.push_back(x);
        pushes = row[i].caption || x != row[i].x;
        moved = moved || x != row[i].x;
        end = x + row[i].width;
    }
    if (!moved || end <= right)
        return places; // a row as designed stays as it is
    end = row[0].x + row[0].width;
    for (size_t i = 1; i < row.size(); ++i) {
        places[i] = end + gap;
        end = places[i] + row[i].width;
    }
    return places;
}

namespace {
constexpr const char *kDesignX = "vclDesignX";

int designX(QWidget *w)
{
    const QVariant v = w->property(kDesignX);
    if (v.isValid())
        return v.toInt();
    w->setProperty(kDesignX, w->x());
    return w->x();
}

// Group boxes and plain panels hold rows of controls; a label or a memo is a frame too.
bool isContainer(const QWidget *w)
{
    return qobject_cast<const QGroupBox *>(w) || w->metaObject() == &QFrame::staticMetaObject;
}

bool isCaption(const QWidget *w)
{
    auto *l = qobject_cast<const QLabel *>(w);
    return l && !l->wordWrap();
}

// Controls of one row share some of their height.
bool sameRow(const QWidget *a, const QWidget *b)
{
    return a->y() < b->y() + b->height() && b->y() < a->y() + a->height();
}

void fitRows(QWidget *container)
{
    std::vector<QWidget *> controls;
    for (QObject *o : container->children()) {
        auto *w = qobject_cast<QWidget *>(o);
        if (!w || w->isWindow() || w->property("vclOverlay").toBool())
            continue;
        if (isContainer(w)) {
            fitRows(w);
            continue;
        }
        designX(w);
        if (isCaption(w))
            w->resize(std::max(w->width(), w->sizeHint().width()), w->height());
        controls.push_back(w);
    }
    if (container->isWindow())
        return; // only the controls inside groups and panels sit in rows
    std::sort(controls.begin(), controls.end(), [](QWidget *a, QWidget *b) { return designX(a) < designX(b); });
    std::vector<bool> placed(controls.size(), false);
    for (size_t i = 0; i < controls.size(); ++i) {
        if (placed[i])
            continue;
        std::vector<QWidget *> row;
        for (size_t j = i; j < controls.size(); ++j)
            if (!placed[j] && sameRow(controls[i], controls[j])) {
                row.push_back(controls[j]);
                placed[j] = true;
            }
        std::vector<RowItem> items;
        for (QWidget *w : row)
            items.push_back({designX(w), w->width(), isCaption(w)});
        const std::vector<int> xs = PlaceRow(items, container->width() - 8);
        for (size_t k = 0; k < row.size(); ++k)
            row[k]->move(xs[k], row[k]->y());
    }
}
} // namespace

void FitCaptions(QWidget *container) { fitRows(container); }

} // namespace vcl
