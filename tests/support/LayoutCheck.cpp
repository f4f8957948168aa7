/*
 * Walks a widget tree and lists, as readable lines, captions that do not fit their controls and
 * sibling controls that overlap or crowd each other. LayoutFaults starts the walk. checkGroup
 * takes the shown, non-window children of each parent and checks each child's caption, its fit
 * inside the parent and its clearance of a group-box title. It then compares the child with its
 * later siblings and descends into it. Faults gather in one list passed by reference. mayOverlap
 * and captionMargin decide which contacts between siblings are allowed and which count as
 * touching.
 */
#include "LayoutCheck.h"

#include "Image.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>

namespace testsupport {

namespace {
// A widget is named by its class name plus up to 40 characters of its label, button text or group
// title, such as QPushButton "OK"; other widgets get empty quotes.
QString nameOf(const QWidget *w)
{
    QString text;
    if (auto *l = qobject_cast<const QLabel *>(w))
        text = l->text();
    else if (auto *b = qobject_cast<const QAbstractButton *>(w))
        text = b->text();
    else if (auto *g = qobject_cast<const QGroupBox *>(w))
        text = g->title();
    const QString kind = QString::fromLatin1(w->metaObject()->className());
    return QStringLiteral("%1 \"%2\"").arg(kind, text.left(40));
}

QString rectText(const QRect &r)
{
    // Formats a rectangle as (x,y WxH), such as (10,20 80x24).
    return QStringLiteral("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Widest line of a caption in the control's font.
int textWidth(const QWidget *w, const QString &text)
{
    // Each line is measured on its own, so "Start\nStop" needs the width of the longer word rather
    // than of both together.
    const QFontMetrics fm(w->font());
    int width = 0;
    for (const QString &line : text.split(u'\n'))
        width = std::max(width, fm.horizontalAdvance(line));
    return width;
}

// Title strip of a group box, which its controls must leave free.
QRect titleStrip(const QGroupBox *g)
{
    // An untitled box gives an empty rectangle, which is invalid, so checkGroup skips its title
    // test.
    if (g->title().isEmpty())
        return {};
    // The label rectangle comes from the widget's own style, so the strip follows the style's
    // placement rather than a fixed height.
    QStyleOptionGroupBox option;
    option.initFrom(g);
    option.text = g->title();
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    return g->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, g);
}

void checkCaption(const QWidget *w, QStringList &faults)
{
    if (auto *l = qobject_cast<const QLabel *>(w)) {
        if (l->text().isEmpty())
            return;
        const QRect room = l->contentsRect();
        // A wrapping label is judged by height only: heightForWidth at its current width is the
        // height its text needs, so 40 needed in a label 32 high is a fault.
        if (l->wordWrap()) {
            const int need = l->heightForWidth(l->width());
            if (need > l->height())
                faults << QStringLiteral("%1: wrapped text needs height %2, has %3").arg(nameOf(w)).arg(need).arg(l->height());
            return;
        }
        // Otherwise the widest line must fit the contents width, and one font line height per line
        // must fit its height; two lines at 15 px need 30 px.
        const QFontMetrics fm(l->font());
        const int need = textWidth(w, l->text());
        const int lines = int(l->text().count(u'\n')) + 1;
        if (need > room.width() || fm.height() * lines > room.height())
            faults << QStringLiteral("%1: text needs %2x%3, room %4x%5")
                          .arg(nameOf(w)).arg(need).arg(fm.height() * lines).arg(room.width()).arg(room.height());
    } else if (auto *b = qobject_cast<const QPushButton *>(w)) {
        QStyleOptionButton option;
        option.initFrom(b);
        option.text = b->text();
        // A button's width alone is checked, against the contents area the style leaves inside its
        // frame.
        const QRect room = b->style()->subElementRect(QStyle::SE_PushButtonContents, &option, b);
        const int need = textWidth(w, b->text());
        if (need > room.width())
            faults << QStringLiteral("%1: text needs %2, room %3").arg(nameOf(w)).arg(need).arg(room.width());
    } else if (auto *g = qobject_cast<const QGroupBox *>(w); g && !g->title().isEmpty()) {
        const QRect label = titleStrip(g);
        const int need = textWidth(w, g->title());
        // The title starts a little in from the frame: the same room is kept at its end.
        const int room = g->width() - 2 * std::max(label.left(), 0);
        if (need > room)
            faults << QStringLiteral("%1: title needs %2, room %3").arg(nameOf(w)).arg(need).arg(room);
    }
}

// Takes direct child widgets only, leaving out separate windows and explicitly hidden ones.
// isHidden is used rather than isVisible, so children of a window not yet shown still count.
QList<const QWidget *> shownChildren(const QWidget *parent)
{
    QList<const QWidget *> shown;
    for (const QObject *o : parent->children()) {
        auto *w = qobject_cast<const QWidget *>(o);
        if (w && !w->isWindow() && !w->isHidden())
            shown << w;
    }
    return shown;
}

// A control may sit in a free place of a container it shares a parent with (a button
// in a panel's free slot) or over a picture (a value shown on a dial).
bool mayOverlap(const QWidget *a, const QWidget *b)
{
    // A vclOverlay property on b, or a QLabel over a TImage, is always allowed. Otherwise a must
    // have shown children and hold b wholly, and b must miss every one of a's children.
    if (b->property("vclOverlay").toBool() || (a->inherits("QLabel") && dynamic_cast<const vcl::TImage *>(b)))
        return true;
    const QList<const QWidget *> inside = shownChildren(a);
    if (inside.isEmpty() || !a->geometry().contains(b->geometry()))
        return false;
    // Sibling rectangles are in the parent's coordinates and a's children in a's, so b is shifted
    // by -a.pos(): a at (100,50) and b at (120,60) give (20,10).
    const QRect inA = b->geometry().translated(-a->pos());
    for (const QWidget *c : inside)
        if (c->geometry().intersects(inA))
            return false;
    return true;
}

// A caption keeps a few pixels from the control beside it, or it reads as run into it.
QRect captionMargin(const QWidget *w)
{
    // Widens the caption sideways only: a label at x 10 and 50 wide covers x 6 to 63 for the touch
    // test, so contact above or below is never reported.
    constexpr int kGap = 4;
    auto *l = qobject_cast<const QLabel *>(w);
    if (!l || l->text().isEmpty())
        return {};
    return l->geometry().adjusted(-kGap, 0, kGap, 0);
}

void checkGroup(const QWidget *parent, QStringList &faults)
{
    const QList<const QWidget *> children = shownChildren(parent);
    // The static_cast is guarded by the qobject_cast on the same pointer.
    const QRect title = qobject_cast<const QGroupBox *>(parent) ? titleStrip(static_cast<const QGroupBox *>(parent))
                                                                 : QRect();
    for (int i = 0; i < children.size(); ++i) {
        const QWidget *a = children[i];
        checkCaption(a, faults);
        // Top-level windows are exempt from the cut check; any other parent must contain each
        // child's full geometry.
        if (!parent->isWindow() && !parent->rect().contains(a->geometry()))
            faults << QStringLiteral("%1 %2 is cut by %3 %4")
                          .arg(nameOf(a), rectText(a->geometry()), nameOf(parent), rectText(parent->rect()));
        if (title.isValid() && title.intersects(a->geometry()))
            faults << QStringLiteral("%1 %2 covers the title of %3").arg(nameOf(a), rectText(a->geometry()), nameOf(parent));
        for (int j = i + 1; j < children.size(); ++j) {
            const QWidget *b = children[j];
            // Each unordered pair is compared once, with j starting at i+1. The exemption is tried
            // both ways, since either widget may be the container.
            if (mayOverlap(a, b) || mayOverlap(b, a))
                continue;
            // Overlap is tested first and touching only otherwise, so a pair yields at most one
            // fault.
            if (a->geometry().intersects(b->geometry()))
                faults << QStringLiteral("%1 %2 overlaps %3 %4")
                              .arg(nameOf(a), rectText(a->geometry()), nameOf(b), rectText(b->geometry()));
            else if (captionMargin(a).intersects(b->geometry()) || captionMargin(b).intersects(a->geometry()))
                faults << QStringLiteral("%1 %2 touches %3 %4")
                              .arg(nameOf(a), rectText(a->geometry()), nameOf(b), rectText(b->geometry()));
        }
        // Descends after the sibling comparisons, so a parent level's faults come before its
        // children's. Every shown child is descended into, not only containers.
        checkGroup(a, faults);
    }
}
} // namespace

QStringList LayoutFaults(const QWidget *window)
{
    QStringList faults;
    // A group box passed as the root gets its own title checked here, since checkGroup checks
    // captions of children only.
    if (auto *g = qobject_cast<const QGroupBox *>(window))
        checkCaption(g, faults);
    checkGroup(window, faults);
    return faults;
}

} // namespace testsupport
