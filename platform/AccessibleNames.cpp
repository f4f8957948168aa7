/*
 * Gives screen readers names for a window's controls, found from where caption labels sit among
 * each control's siblings. A factory, registered once, maps the layer's value labels and lists to
 * interfaces that build their name and value at every query, and gives forms and images a role;
 * other classes are left to Qt. NameControls sets fixed names on edits, lists, memos and buttons,
 * so it must run again after captions change. CaptionName is shared by NameControls and the value
 * label's interface.
 */
#include "AccessibleNames.h"

#include "ComboBox.h"
#include "Form.h"
#include "Image.h"
#include "Label.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QGroupBox>
#include <QLineEdit>

namespace vcl {

namespace {

// A caption as a name: without the colon and blanks that end it.
QString stripCaption(QString text)
{
    // Example: "Speed: :" loses one colon and is trimmed to "Speed:", then loses the other, giving
    // "Speed". A caption of only colons gives an empty name.
    text = text.trimmed();
    while (text.endsWith(u':'))
        text = text.chopped(1).trimmed();
    return text;
}

bool isCaptionLabel(const QObject *o)
{
    // Value labels are left out, so a shown value never names the control beside it.
    return qobject_cast<const QLabel *>(o) && !qobject_cast<const TValueLabel *>(o);
}

// Controls of one row share some of their height.
bool sameRow(const QRect &a, const QRect &b) { return a.top() <= b.bottom() && b.top() <= a.bottom(); }
// QRect's right and bottom are inclusive, so each test needs at least one shared pixel: a label
// ending at x 99 and a control starting at x 100 share no column.
bool sameColumn(const QRect &a, const QRect &b) { return a.left() <= b.right() && b.left() <= a.right(); }

// The caption label of a control: the nearest before it in its row, or, for a field,
// the nearest just above it.
const QLabel *captionLabelOf(const QWidget *control, bool above)
{
    const QWidget *parent = control->parentWidget();
    if (!parent)
        return nullptr;
    const QRect c = control->geometry();
    const QLabel *inRow = nullptr, *over = nullptr;
    // Only siblings under the same parent count, so a caption in another group is never taken.
    for (const QObject *o : parent->children()) {
        if (o == control || !isCaptionLabel(o))
            continue;
        const auto *l = static_cast<const QLabel *>(o);
        // Empty captions are skipped, so an unused label cannot hide a real one further off.
        if (stripCaption(l->text()).isEmpty())
            continue;
        const QRect r = l->geometry();
        // In the row, the label must start left of the control, and the largest left wins.
        // Example: labels at x 10 and x 60 with the control at x 120 give the one at x 60.
        if (sameRow(r, c) && r.left() < c.left()) {
            if (!inRow || r.left() > inRow->x())
                inRow = l;
        } else if (above && r.bottom() <= c.top() + 2 && sameColumn(r, c)) {
            if (!over || r.bottom() > over->geometry().bottom())
                over = l;
        }
    }
    // A caption in the row wins over one above.
    return inRow ? inRow : over;
}

QString groupTitleOf(const QWidget *control)
{
    // Climbs to the nearest group box and stops at the window, so a control outside any group gets
    // no title.
    for (const QWidget *w = control->parentWidget(); w && !w->isWindow(); w = w->parentWidget())
        if (const auto *g = qobject_cast<const QGroupBox *>(w))
            return g->title().trimmed();
    return {};
}

// The name a caption label gives: its text, and the group's title first where another
// caption of the window reads the same.
QString nameFromCaption(const QLabel *caption)
{
    const QString name = stripCaption(caption->text());
    const QWidget *window = caption->window();
    bool repeated = false;
    // Every caption label of the window is compared after stripping, those in other groups
    // included; the first match settles it.
    for (const QLabel *l : window->findChildren<QLabel *>()) {
        if (l != caption && isCaptionLabel(l) && l->window() == window && stripCaption(l->text()) == name) {
            repeated = true;
            break;
        }
    }
    const QString group = groupTitleOf(caption);
    // The group title comes first only when the caption repeats and the caption sits in a group
    // with a non-empty title.
    return repeated && !group.isEmpty() ? group + QStringLiteral(", ") + name : name;
}

// A caption that tells a person nothing by itself: a symbol ("|<<") or one character ("X").
bool isSymbolCaption(const QString &caption)
{
    QString text = caption;
    // Mnemonic marks are dropped first: "&X" counts as one character, and an empty caption counts
    // as a symbol.
    text.remove(u'&');
    text = text.trimmed();
    if (text.size() <= 1)
        return true;
    // A caption of two or more characters is a symbol only when none of them is a letter or digit:
    // "|<<" is one, "Go" is not.
    for (const QChar c : text)
        if (c.isLetterOrNumber())
            return false;
    return true;
}

// A value label: its caption and its value.
class ValueLabelAccessible : public QAccessibleWidget {
public:
    explicit ValueLabelAccessible(TValueLabel *label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name)
            return QAccessibleWidget::text(t);
        // A name set on the widget wins; otherwise the name is built at each query, so it follows
        // the label's current value.
        if (!widget()->accessibleName().isEmpty())
            return widget()->accessibleName();
        const QString caption = CaptionName(widget());
        const QString value = label()->text();
        return caption.isEmpty() ? value : caption + QStringLiteral(": ") + value;
    }

    QList<QPair<QAccessibleInterface *, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override
    {
        auto rels = QAccessibleWidget::relations(match);
        // The caption goes first among the Label relations.
        if (match & QAccessible::Label)
            if (QWidget *caption = captionOf())
                if (QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(caption))
                    rels.prepend({iface, QAccessible::Label});
        return rels;
    }

private:
    TValueLabel *label() const { return static_cast<TValueLabel *>(widget()); }
    QWidget *captionOf() const
    {
        // An assigned CaptionControl wins; otherwise only a caption in the row is looked for, not
        // one above.
        if (label()->CaptionControl)
            return label()->CaptionControl;
        return const_cast<QLabel *>(captionLabelOf(label(), false));
    }
};

// An editable list, named by its caption; its value is its text. (Qt's own list reads as
// its value alone on this desktop.)
class ComboBoxAccessible : public QAccessibleWidget {
public:
    explicit ComboBoxAccessible(TComboBox *combo) : QAccessibleWidget(combo, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name:
            // Without a set name, the list reads as its current text.
            return widget()->accessibleName().isEmpty() ? combo()->currentText() : widget()->accessibleName();
        case QAccessible::Value:
            return combo()->currentText();
        default:
            return QAccessibleWidget::text(t);
        }
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = combo()->isEditable();
        s.expandable = true;
        // Expanded and collapsed both follow the popup's visibility, so exactly one of them is
        // set.
        const bool open = combo()->view() && combo()->view()->isVisible();
        s.expanded = open;
        s.collapsed = !open;
        return s;
    }
    // Child 0 is the popup view, and child 1 the line edit when the list is editable; child and
    // indexOfChild keep this numbering.
    int childCount() const override { return combo()->lineEdit() ? 2 : 1; }
    QAccessibleInterface *child(int index) const override
    {
        if (index == 0)
            return combo()->view() ? QAccessible::queryAccessibleInterface(combo()->view()) : nullptr;
        if (index == 1 && combo()->lineEdit())
            return QAccessible::queryAccessibleInterface(combo()->lineEdit());
        return nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!child)
            return -1;
        if (child->object() == combo()->view())
            return 0;
        if (combo()->lineEdit() && child->object() == combo()->lineEdit())
            return 1;
        return -1;
    }
    QAccessibleInterface *focusChild() const override
    {
        // Focus is reported only on the line edit, so a list that is not editable has no focus
        // child.
        return combo()->lineEdit() && combo()->lineEdit()->hasFocus() ? child(1) : nullptr;
    }
    QStringList actionNames() const override
    {
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString &action) override
    {
        // Both actions open the popup; any other action goes to the base.
        if (action == showMenuAction() || action == pressAction())
            combo()->showPopup();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    TComboBox *combo() const { return static_cast<TComboBox *>(widget()); }
};

QAccessibleInterface *layerAccessible(const QString &className, QObject *object)
{
    // Matched by the class name Qt passes, namespace included. Returning null leaves the object to
    // Qt's own interfaces.
    if (!object || !object->isWidgetType())
        return nullptr;
    auto *w = static_cast<QWidget *>(object);
    if (className == QLatin1String("vcl::TValueLabel"))
        return new ValueLabelAccessible(static_cast<TValueLabel *>(w));
    if (className == QLatin1String("vcl::TComboBox"))
        return new ComboBoxAccessible(static_cast<TComboBox *>(w));
    if (className == QLatin1String("vcl::TForm"))
        return new QAccessibleWidget(w, QAccessible::Window);
    if (className == QLatin1String("vcl::TImage"))
        return new QAccessibleWidget(w, QAccessible::Graphic);
    return nullptr;
}

} // namespace

void InstallAccessibleInterfaces()
{
    // A local static is initialised once, so later calls do not register the factory again.
    static const bool installed = (QAccessible::installFactory(layerAccessible), true);
    (void)installed;
}

void DropAccessibleInterface(QObject *control)
{
    // The interface is deleted through its unique id.
    if (QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(control))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
}

QString CaptionName(const QWidget *control)
{
    // A value label with an assigned caption control takes that control's accessible name.
    if (const auto *value = qobject_cast<const TValueLabel *>(control); value && value->CaptionControl)
        return value->CaptionControl->accessibleName();
    // Labels look for a caption in their row only; other controls also look just above.
    const bool field = !qobject_cast<const QLabel *>(control);
    const QLabel *caption = captionLabelOf(control, field);
    return caption ? nameFromCaption(caption) : QString();
}

void NameControls(QWidget *window)
{
    InstallAccessibleInterfaces();
    for (QWidget *w : window->findChildren<QWidget *>()) {
        // Widgets of other windows under this one are left to their own NameControls.
        if (w->window() != window)
            continue;
        if (auto *button = qobject_cast<QAbstractButton *>(w)) {
            // A button with a readable caption gets an empty name, which clears a hint name left
            // from an earlier language, so it is read by its text.
            const bool byHint = isSymbolCaption(button->text()) && !button->toolTip().isEmpty();
            button->setAccessibleName(byHint ? button->toolTip() : QString());
            continue;
        }
        auto *combo = qobject_cast<QComboBox *>(w);
        // The line edit inside a list is skipped here and named together with its list below.
        const bool edit = qobject_cast<QLineEdit *>(w) && !qobject_cast<QComboBox *>(w->parentWidget());
        // Item views are scroll areas too, so they are left out; a list's popup is one.
        const bool memo = qobject_cast<QAbstractScrollArea *>(w) && !qobject_cast<QAbstractItemView *>(w);
        if (!combo && !edit && !memo)
            continue;
        QString name = CaptionName(w);
        // With no caption, the tooltip names the control; an empty tooltip leaves the name empty.
        if (name.isEmpty())
            name = w->toolTip();
        w->setAccessibleName(name);
        if (combo && combo->lineEdit())
            combo->lineEdit()->setAccessibleName(name); // the part that takes the focus
    }
}

} // namespace vcl
