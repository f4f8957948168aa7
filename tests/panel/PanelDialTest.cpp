// Needles on the pixels of the window, pointer moves and clicks on the dials, pictures.
#include "PanelFixture.h"

#include "DialGeometry.h"

#include <QApplication>
#include <QImage>
#include <QPaintEvent>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <map>

using testsupport::WaitUntil;

namespace {
const QColor kGreen(0, 128, 0);

QColor highlight() { return QApplication::palette().color(QPalette::Active, QPalette::Highlight); }

// Counts the paint events of the widgets it watches, with the overlay's painted regions.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget *overlay) : overlay_(overlay) {}
    void watch(QWidget *w)
    {
        w->installEventFilter(this);
        counts[w] = 0;
    }
    std::map<QObject *, int> counts;
    QRegion overlayPainted;

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Paint) {
            ++counts[o];
            if (o == overlay_)
                overlayPainted += static_cast<QPaintEvent *>(e)->region();
        }
        return false;
    }

private:
    QWidget *overlay_;
};

// A point two thirds of the way from the centre to the needle's end.
QPoint alongNeedle(QPoint centre, int position, DialStyle style)
{
    const QPoint end = NeedleEnd(centre, position, style);
    return centre + (end - centre) * 2 / 3;
}
} // namespace

class PanelDialTest : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        peer = std::make_unique<testsupport::PtyPeer>();
        ports->link(1, peer->slavePath());
    }
    void startAxis(const char *axis)
    {
        IniLines ini;
        ini.poll = "0";
        ini.axis = axis;
        startWith(ini);
    }
    void reply(int p1, int p2)
    {
        const QByteArray text = QStringLiteral("AZ=%1  EL=%2\r\n").arg(p1, 3, 10, QChar('0')).arg(p2, 3, 10, QChar('0')).toLatin1();
        const int lines = form->Memo1->lineCount();
        ASSERT_TRUE(peer->send(text));
        ASSERT_TRUE(WaitUntil([&] { return form->Memo1->lineCount() == lines + 1; }));
    }
    QImage shot() { return form->grab().toImage(); }
    // What the window shows on the screen now, which only its repaints have changed.
    QImage onScreen() { return form->windowHandle()->screen()->grabWindow(form->winId()).toImage(); }
    // Once what is on the screen is what a whole repaint of the window draws.
    bool screenIsWholeRepaint()
    {
        return WaitUntil([&] {
            QApplication::processEvents();
            return onScreen().convertToFormat(QImage::Format_RGB32) == shot().convertToFormat(QImage::Format_RGB32);
        });
    }
    QWidget *overlay() const
    {
        for (QWidget *w : form->findChildren<QWidget *>())
            if (w->property("vclOverlay").toBool())
                return w;
        return nullptr;
    }
    QRect disc(QPoint centre) const { return QRect(centre - QPoint(33, 33), QSize(67, 67)); }
    // Lets the window's pending repaints happen: a repaint asked for after them is done.
    void flushPaints(PaintWatch &watch)
    {
        watch.watch(form->Button5);
        const int before = watch.counts[form->Button5];
        form->Button5->update();
        ASSERT_TRUE(WaitUntil([&] { return watch.counts[form->Button5] > before; }));
    }
    QPoint centre1() const { return form->Image1->geometry().topLeft() + QPoint(100, 100); }
    QPoint centre2() const { return form->Image2->geometry().topLeft() + QPoint(100, 100); }
    std::unique_ptr<testsupport::PtyPeer> peer;
};

TEST_F(PanelDialTest, NeedleEndsOnTheWindow)
{
    startAxis("2");
    struct Case {
        int az, el;
        QPoint azEnd, elEnd; // offsets from each centre
    } cases[] = {
        {0, 0, {0, -30}, {-30, 0}},
        {45, 90, {21, -21}, {0, -30}},
        {90, 180, {30, 0}, {30, 0}},
    };
    for (const Case &c : cases) {
        reply(c.az, c.el);
        const QImage image = shot();
        EXPECT_EQ(NeedleEnd(centre1(), c.az, DialStyle::Azimuth), centre1() + c.azEnd);
        EXPECT_EQ(NeedleEnd(centre2(), c.el, DialStyle::Elevation), centre2() + c.elEnd);
        EXPECT_EQ(QColor(image.pixel(alongNeedle(centre1(), c.az, DialStyle::Azimuth))), kGreen) << c.az;
        EXPECT_EQ(QColor(image.pixel(alongNeedle(centre2(), c.el, DialStyle::Elevation))), kGreen) << c.el;
        EXPECT_EQ(QColor(image.pixel(centre1())), kGreen);
    }
    // Azimuth: a whole ring; elevation: only the upper arc.
    const QImage image = shot();
    EXPECT_EQ(QColor(image.pixel(centre1() + QPoint(0, 30))), highlight());
    EXPECT_EQ(QColor(image.pixel(centre1() + QPoint(-30, 0))), highlight());
    EXPECT_EQ(QColor(image.pixel(centre2() + QPoint(0, -30))), highlight());
    EXPECT_NE(QColor(image.pixel(centre2() + QPoint(0, 30))), highlight());
    // The old needle is erased: nothing green left where azimuth 0 pointed.
    EXPECT_NE(QColor(image.pixel(alongNeedle(centre1(), 0, DialStyle::Azimuth))), kGreen);
}

// At every poll the controller answers, mostly with the same positions: a reply that
// changes nothing paints nothing again, and one that moves a needle repaints only where
// it changed; the screen always shows what a whole repaint would.
TEST_F(PanelDialTest, RepliesRepaintOnlyWhatChanged)
{
    startAxis("2");
    reply(45, 90);
    ASSERT_TRUE(screenIsWholeRepaint());
    QWidget *const surface = overlay();
    ASSERT_NE(surface, nullptr);
    {
        PaintWatch watch(surface);
        for (QWidget *w : {surface, static_cast<QWidget *>(form->Label6), static_cast<QWidget *>(form->Label7),
                           static_cast<QWidget *>(form->Image1), static_cast<QWidget *>(form->Image2)})
            watch.watch(w);
        reply(45, 90);
        flushPaints(watch);
        EXPECT_EQ(watch.counts[form->Label6], 0);
        EXPECT_EQ(watch.counts[form->Label7], 0);
        EXPECT_EQ(watch.counts[form->Image1], 0);
        EXPECT_EQ(watch.counts[form->Image2], 0);
        EXPECT_FALSE(watch.overlayPainted.intersects(disc(centre1())));
        EXPECT_FALSE(watch.overlayPainted.intersects(disc(centre2())));
    }
    EXPECT_EQ(form->Label6->text(), QStringLiteral("45\u00B0"));
    {
        PaintWatch watch(surface);
        for (QWidget *w : {surface, static_cast<QWidget *>(form->Label7), static_cast<QWidget *>(form->Image2)})
            watch.watch(w);
        reply(46, 90); // azimuth only
        flushPaints(watch);
        EXPECT_EQ(watch.counts[form->Label7], 0);
        EXPECT_EQ(watch.counts[form->Image2], 0);
        EXPECT_TRUE(watch.overlayPainted.intersects(disc(centre1())));
        EXPECT_FALSE(watch.overlayPainted.intersects(disc(centre2())));
    }
    EXPECT_EQ(form->Label6->text(), QStringLiteral("46\u00B0"));
    // Needles that swing far, to the opposite side and back, and a label that grows.
    for (const auto &[az, el] : std::vector<std::pair<int, int>>{{226, 0}, {226, 180}, {5, 179}, {359, 1}}) {
        reply(az, el);
        EXPECT_TRUE(screenIsWholeRepaint()) << az << " " << el;
    }
}

TEST_F(PanelDialTest, ElevationAloneDrawsTheHalfArcAndNoSecondNeedle)
{
    startAxis("1");
    reply(90, 45);
    const QImage image = shot();
    EXPECT_EQ(QColor(image.pixel(alongNeedle(centre1(), 90, DialStyle::Elevation))), kGreen);
    EXPECT_NE(QColor(image.pixel(centre1() + QPoint(0, 30))), highlight());
    EXPECT_LT(form->width(), centre2().x()) << "dial 2 is not on the window";
}

TEST_F(PanelDialTest, RepaintKeepsTheNeedles)
{
    startAxis("3");
    reply(90, 270);
    form->repaint();
    form->update();
    const QImage image = shot(); // renders the window as it paints now
    EXPECT_EQ(QColor(image.pixel(alongNeedle(centre1(), 90, DialStyle::Azimuth))), kGreen);
    EXPECT_EQ(QColor(image.pixel(alongNeedle(centre2(), 270, DialStyle::Azimuth))), kGreen);
}

TEST_F(PanelDialTest, PointerSetsTheTargetAndAClickSendsIt)
{
    startAxis("3");
    QTest::mouseMove(form->Image1, QPoint(150, 50));
    EXPECT_EQ(form->PBNumEdit1->text(), "45");
    QTest::mouseMove(form->Image2, QPoint(50, 150));
    EXPECT_EQ(form->PBNumEdit2->text(), "225") << "both dials in azimuth style";
    peer->take();
    QTest::mouseClick(form->Image2, Qt::LeftButton, {}, QPoint(50, 150));
    EXPECT_EQ(peer->receive(6), QByteArray("MB225\r"));
    QTest::mouseClick(form->Image1, Qt::LeftButton, {}, QPoint(150, 50));
    EXPECT_EQ(peer->receive(5), QByteArray("M045\r"));
}

TEST_F(PanelDialTest, ElevationMappingOnDialTwo)
{
    startAxis("2");
    QTest::mouseMove(form->Image2, QPoint(150, 50));
    EXPECT_EQ(form->PBNumEdit2->text(), "135");
    QTest::mouseMove(form->Image2, QPoint(50, 150));
    EXPECT_EQ(form->PBNumEdit2->text(), "0");
}

TEST_F(PanelDialTest, CorruptPictureGivesTheFileErrorAndThePanelGoesOn)
{
    dir->write("Windrose_AZ.jpg", "not a picture");
    startAxis("0");
    ASSERT_EQ(boxes().size(), 1);
    EXPECT_TRUE(boxes().front().contains("Windrose_AZ.jpg")) << boxes().front().toStdString();
    EXPECT_FALSE(form->ApdComPort1->Open()) << "the rest of the start-up is skipped";
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->Memo1->isVisibleTo(form.get()), DebugMode) << "the trace belongs to the diagnostic build";
}
