// The direction dials: needles over the compass-rose pictures, the angle under the
// pointer, and a click that sends the rotator there.
#include "Unit1.h"

#include "DialGeometry.h"

#include <QApplication>
#include <QPainter>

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

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, false);
        for (const auto &needle : needles)
            if (needle)
                paintNeedle(painter, *needle);
    }

private:
    static void paintNeedle(QPainter &painter, const Needle &n)
    {
        const QRect square(n.centre.x() - NeedleRadius, n.centre.y() - NeedleRadius, 2 * NeedleRadius,
                           2 * NeedleRadius);
        const QColor white(255, 255, 255);
        const QColor frame = QApplication::palette().color(QPalette::Active, QPalette::Highlight);
        // Erase disc
        painter.setPen(QPen(white, 3));
        painter.setBrush(white);
        painter.drawEllipse(square);
        // Ring or upper arc
        painter.setPen(QPen(frame, 3));
        if (n.style == DialStyle::Azimuth) {
            painter.drawEllipse(square);
        } else {
            painter.setBrush(Qt::NoBrush);
            painter.drawArc(square, 0, 180 * 16);
        }
        // Needle
        painter.setPen(QPen(QColor(0, 128, 0), 3));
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

void TForm1::DrawNeedles()
{
    const int selection = ComboBox4->ItemIndex();
    const auto centreOf = [](const QWidget *dial) { return dial->geometry().topLeft() + QPoint(100, 100); };
    m_overlay->needles[0] = DialOverlay::Needle{centreOf(Image1), AxisPositions[0], Dial1Style(selection)};
    if (Dial2NeedleDrawn(selection))
        m_overlay->needles[1] = DialOverlay::Needle{centreOf(Image2), AxisPositions[1], Dial2NeedleStyle(selection)};
    else
        m_overlay->needles[1].reset();
    m_overlay->raise();
    m_overlay->update();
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
