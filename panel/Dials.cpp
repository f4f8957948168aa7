// The direction dials: needles over the compass-rose pictures, the angle under the
// pointer, and a click that sends the rotator there.
#include "ControlPanelWindow.h"

#include "DialGeometry.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>

#include <optional>

// The window's own drawing surface over the pictures. It keeps the needles it drew, so
// that a repaint of the window (after another window covered it) draws them again.
class DialOverlay : public QWidget {
public:
    explicit DialOverlay(QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setProperty("vclOverlay", true); // not a control: the form does not size to it
    }

    struct Needle {
        QPoint centre;
        int position;
        DialStyle style;
    };
    std::optional<Needle> needles[2];

    bool anyDrawn() const { return needles[0] || needles[1]; }

    // What has to be painted again when a dial's needle before becomes the needle after:
    // nothing when it stays; the old and the new line when only the position changed (the
    // disc and its frame stay as they are); else both whole discs.
    static QRegion NeedleRepaint(const std::optional<Needle> &before, const std::optional<Needle> &after)
    {
        if (!before && !after)
            return {};
        if (before && after && before->centre == after->centre && before->style == after->style) {
            if (before->position == after->position)
                return {};
            return QRegion(lineBounds(*before)) + lineBounds(*after);
        }
        QRegion discs;
        for (const auto &needle : {before, after})
            if (needle)
                discs += discBounds(needle->centre);
        return discs;
    }

    // The erase disc with its frame, which holds the line too.
    static QRect discBounds(QPoint centre)
    {
        return QRect(centre - QPoint(NeedleRadius + 3, NeedleRadius + 3),
                     QSize(2 * NeedleRadius + 7, 2 * NeedleRadius + 7));
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // Only the needles whose disc is to be painted: a repaint elsewhere on the window
        // (a label, a button) draws nothing here.
        std::optional<QPainter> painter;
        for (const auto &needle : needles) {
            if (!needle || !event->region().intersects(discBounds(needle->centre)))
                continue;
            if (!painter) {
                painter.emplace(this);
                painter->setRenderHint(QPainter::Antialiasing, false);
            }
            paintNeedle(*painter, *needle);
        }
    }

private:
    // The erase disc with its ring or arc, drawn once per style and colour and then copied:
    // stroking a circle is the costly part of a needle.
    static const QImage &frameImage(DialStyle style)
    {
        static QImage cache[2];
        static QRgb cachedFrame[2] = {0, 0};
        const int i = style == DialStyle::Azimuth ? 0 : 1;
        const QColor frame = QApplication::palette().color(QPalette::Active, QPalette::Highlight);
        if (cache[i].isNull() || cachedFrame[i] != frame.rgba()) {
            const int size = 2 * (NeedleRadius + 3) + 1;
            QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter p(&image);
            const QRect square(3, 3, 2 * NeedleRadius, 2 * NeedleRadius);
            const QColor white(255, 255, 255);
            p.setPen(QPen(white, 3));
            p.setBrush(white);
            p.drawEllipse(square);
            p.setPen(QPen(frame, 3));
            if (style == DialStyle::Azimuth) {
                p.drawEllipse(square);
            } else {
                p.setBrush(Qt::NoBrush);
                p.drawArc(square, 0, 180 * 16);
            }
            cache[i] = image;
            cachedFrame[i] = frame.rgba();
        }
        return cache[i];
    }

    static QRect lineBounds(const Needle &n) { return NeedleLineBounds(n.centre, n.position, n.style); }

    static void paintNeedle(QPainter &painter, const Needle &n)
    {
        painter.drawImage(n.centre - QPoint(NeedleRadius + 3, NeedleRadius + 3), frameImage(n.style));
        painter.setPen(QPen(QColor(0, 128, 0), NeedlePenWidth));
        painter.drawLine(n.centre, NeedleEnd(n.centre, n.position, n.style));
    }
};

void TForm1::createOverlay()
{
    m_overlay = new DialOverlay(this);
    m_overlay->setGeometry(rect());
    m_overlay->raise();
}

void TForm1::resizeEvent(QResizeEvent *event)
{
    vcl::TForm::resizeEvent(event);
    if (m_overlay)
        m_overlay->setGeometry(rect());
}

// A needle that has not moved is not painted again, and a moved one only where its line
// was and is: the rest of the window stays as it is on the screen.
void TForm1::DrawNeedles()
{
    const int selection = ComboBox4->ItemIndex();
    const auto centreOf = [](const QWidget *dial) { return dial->geometry().topLeft() + QPoint(100, 100); };
    std::optional<DialOverlay::Needle> drawn[2];
    drawn[0] = DialOverlay::Needle{centreOf(Image1), AxisPositions[0], Dial1Style(selection)};
    if (Dial2NeedleDrawn(selection))
        drawn[1] = DialOverlay::Needle{centreOf(Image2), AxisPositions[1], Dial2NeedleStyle(selection)};
    for (int i = 0; i < 2; ++i) {
        m_overlay->update(DialOverlay::NeedleRepaint(m_overlay->needles[i], drawn[i]));
        m_overlay->needles[i] = drawn[i];
    }
}

void TForm1::redrawNeedlesAfterLayout()
{
    if (m_overlay && m_overlay->anyDrawn())
        DrawNeedles();
}

void TForm1::Image1MouseMove(int X, int Y)
{
    PBNumEdit1->setValue(PointerToAngle(X, Y, Dial1Style(ComboBox4->ItemIndex())));
}

void TForm1::Image2MouseMove(int X, int Y)
{
    PBNumEdit2->setValue(PointerToAngle(X, Y, Dial2MappingStyle(ComboBox4->ItemIndex())));
}

void TForm1::Image1Click() { SendGoAxis1(); }
void TForm1::Image2Click() { SendGoAxis2(); }
