#pragma once
// A picture control: shows a JPEG file, reports pointer moves in its own pixel
// coordinates and clicks.
#include <QImage>
#include <QWidget>
#include <functional>

namespace vcl {

class TImage : public QWidget {
    Q_OBJECT // its class name finds its accessible interface: a graphic
public:
    explicit TImage(QWidget *parent = nullptr);

    // Raises EFOpenError or EInvalidGraphic with the file name; the picture then stays.
    void LoadFromFile(const QString &fileName);
    const QImage &Picture() const { return m_picture; }

    std::function<void(int x, int y)> OnMouseMove;
    std::function<void()> OnClick;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QImage m_picture;
    bool m_pressed = false;
};

} // namespace vcl
