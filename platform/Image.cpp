#include "Image.h"

#include "AccessibleNames.h"
#include "Application.h"
#include "jpeg/JpegImage.h"

#include <QMouseEvent>
#include <QPainter>

namespace vcl {

TImage::TImage(QWidget *parent) : QWidget(parent)
{
    InstallAccessibleInterfaces();
    setMouseTracking(true);
}

void TImage::LoadFromFile(const QString &fileName)
{
    m_picture = LoadJpegFile(fileName);
    update();
}

void TImage::paintEvent(QPaintEvent *)
{
    // The picture stays RGB32 as decoded: on an RGB32 surface (offscreen) and on a
    // premultiplied one (X) alike its lines are copied as they are, while a premultiplied
    // copy would be blended pixel by pixel on both.
    QPainter painter(this);
    if (!m_picture.isNull())
        painter.drawImage(0, 0, m_picture);
}

void TImage::mouseMoveEvent(QMouseEvent *event)
{
    if (OnMouseMove) {
        const QPoint p = event->position().toPoint();
        Guarded([&] { OnMouseMove(p.x(), p.y()); });
    }
}

void TImage::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_pressed = true;
}

void TImage::mouseReleaseEvent(QMouseEvent *event)
{
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (click && OnClick)
        Guarded(OnClick);
}

} // namespace vcl
