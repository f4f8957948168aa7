// windrose_gen <output-folder>
// Draws the panel's dial pictures "Windrose_AZ.jpg" (full compass rose) and
// "Windrose_EL.jpg" (upper half dial) and writes them as JPEG files.
//
// Both are 200 by 200 pixels with the needle's pivot at (100, 100). The disc of
// radius 33 around it stays plain white: the panel draws its needle (radius 30, a
// 3-pixel ring or arc) there.
#include <QByteArray>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <QString>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <numbers>

extern "C" {
#include <jpeglib.h>
}

namespace {

constexpr int Size = 200;
constexpr QPointF Centre(100.0, 100.0);
constexpr double WhiteRadius = 37.0; // kept free of ink, a little more than the needle's 33
constexpr double RimRadius = 95.0;
constexpr double MinorTickInner = 87.0;
constexpr double MajorTickInner = 81.0;
constexpr double LabelRadius = 68.0;

const QColor Face(238, 243, 249);     // light face of the dial
const QColor Rim(31, 58, 95);         // rim and major ticks
const QColor MinorTick(90, 104, 124);
const QColor Spoke(205, 215, 228);    // light guide lines under the labels
const QColor LabelInk(20, 30, 45);
const QColor North(190, 30, 30);
const QColor Caption(130, 140, 155);

// Point at radius r in the direction of a dial angle measured clockwise from the top.
QPointF Polar(double r, double degreesFromTop)
{
    const double theta = degreesFromTop * std::numbers::pi / 180.0;
    return {Centre.x() + r * std::sin(theta), Centre.y() - r * std::cos(theta)};
}

QFont LabelFont(int pixelSize, bool bold)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

void DrawLabel(QPainter &p, QPointF at, const QString &text, const QFont &font, const QColor &colour)
{
    p.setFont(font);
    p.setPen(colour);
    p.drawText(QRectF(at.x() - 50.0, at.y() - 10.0, 100.0, 20.0), Qt::AlignCenter, text);
}

void DrawTicks(QPainter &p, double fromTop, double toTop, double offset)
{
    // Ticks every 10 degrees, the ones on a multiple of 30 longer and bolder.
    for (double a = fromTop; a <= toTop + 1e-9; a += 10.0) {
        const long dialAngle = std::lround(a - offset);
        const bool major = dialAngle % 30 == 0;
        p.setPen(QPen(major ? Rim : MinorTick, major ? 2.0 : 1.2, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(Polar(major ? MajorTickInner : MinorTickInner, a), Polar(RimRadius, a));
    }
}

void KeepCentreWhite(QPainter &p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(Centre, WhiteRadius, WhiteRadius);
}

QImage DrawAzimuth()
{
    QImage image(Size, Size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    p.setPen(Qt::NoPen);
    p.setBrush(Face);
    p.drawEllipse(Centre, RimRadius, RimRadius);

    // Light spokes every 30 degrees, and a four-pointed star on the main directions.
    p.setPen(QPen(Spoke, 1.0));
    for (int a = 0; a < 360; a += 30)
        p.drawLine(Polar(WhiteRadius + 2.0, a), Polar(LabelRadius - 10.0, a));
    p.setPen(Qt::NoPen);
    for (int a = 0; a < 360; a += 90) {
        QPainterPath point;
        point.moveTo(Polar(WhiteRadius + 1.0, a - 12.0));
        point.lineTo(Polar(LabelRadius - 10.0, a));
        point.lineTo(Polar(WhiteRadius + 1.0, a + 12.0));
        point.closeSubpath();
        p.setBrush(a == 0 ? QColor(236, 196, 196) : Spoke);
        p.drawPath(point);
    }

    DrawTicks(p, 0.0, 350.0, 0.0);
    p.setPen(QPen(Rim, 2.0));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(Centre, RimRadius, RimRadius);

    const QFont cardinal = LabelFont(14, true);
    const QFont number = LabelFont(10, false);
    for (int a = 0; a < 360; a += 30) {
        switch (a) {
        case 0: DrawLabel(p, Polar(LabelRadius, a), QStringLiteral("N"), cardinal, North); break;
        case 90: DrawLabel(p, Polar(LabelRadius, a), QStringLiteral("E"), cardinal, LabelInk); break;
        case 180: DrawLabel(p, Polar(LabelRadius, a), QStringLiteral("S"), cardinal, LabelInk); break;
        case 270: DrawLabel(p, Polar(LabelRadius, a), QStringLiteral("W"), cardinal, LabelInk); break;
        default: DrawLabel(p, Polar(LabelRadius, a), QString::number(a), number, LabelInk); break;
        }
    }

    KeepCentreWhite(p);
    return image;
}

QImage DrawElevation()
{
    QImage image(Size, Size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // Elevation e lies at e - 90 degrees clockwise from the top: 0 left, 90 up, 180 right.
    const QRectF rim(Centre.x() - RimRadius, Centre.y() - RimRadius, 2 * RimRadius, 2 * RimRadius);
    p.setPen(Qt::NoPen);
    p.setBrush(Face);
    p.drawPie(rim, 0, 180 * 16);

    p.setPen(QPen(Spoke, 1.0));
    for (int e = 30; e <= 150; e += 30)
        p.drawLine(Polar(WhiteRadius + 2.0, e - 90.0), Polar(LabelRadius - 10.0, e - 90.0));

    DrawTicks(p, -90.0, 90.0, -90.0);
    p.setPen(QPen(Rim, 2.0, Qt::SolidLine, Qt::FlatCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(rim, 0, 180 * 16);
    // The horizon, left and right of the white centre.
    p.drawLine(QPointF(Centre.x() - RimRadius, Centre.y()), QPointF(Centre.x() - WhiteRadius - 2.0, Centre.y()));
    p.drawLine(QPointF(Centre.x() + WhiteRadius + 2.0, Centre.y()), QPointF(Centre.x() + RimRadius, Centre.y()));

    const QFont number = LabelFont(10, false);
    for (int e = 0; e <= 180; e += 30) {
        QPointF at = Polar(LabelRadius, e - 90.0);
        if (e == 0 || e == 180)
            at.ry() -= 9.0; // sit on the horizon line, not across it
        DrawLabel(p, at, QString::number(e), e == 90 ? LabelFont(10, true) : number, LabelInk);
    }
    DrawLabel(p, QPointF(Centre.x(), Centre.y() + 52.0), QStringLiteral("ELEVATION"), LabelFont(10, true), Caption);

    KeepCentreWhite(p);
    return image;
}

struct EncoderError {
    jpeg_error_mgr pub; // first member: libjpeg hands back a pointer to it
    std::jmp_buf jump;
};

void OnEncoderError(j_common_ptr cinfo)
{
    (*cinfo->err->output_message)(cinfo);
    std::longjmp(reinterpret_cast<EncoderError *>(cinfo->err)->jump, 1);
}

// Compresses rgb (width * height * 3 bytes) into a JPEG held in memory by libjpeg.
// The caller frees *out with free(). No C++ objects live in this frame, so the
// error jump skips no destructor.
bool Compress(const unsigned char *rgb, int width, int height, int quality, unsigned char **out,
              unsigned long *outSize)
{
    jpeg_compress_struct cinfo;
    EncoderError err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = OnEncoderError;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, out, outSize);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    cinfo.optimize_coding = TRUE;
    // Full colour resolution keeps the thin coloured lines and labels crisp.
    for (int i = 0; i < cinfo.num_components; ++i)
        cinfo.comp_info[i].h_samp_factor = cinfo.comp_info[i].v_samp_factor = 1;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb + static_cast<size_t>(cinfo.next_scanline) * width * 3);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

bool WriteJpeg(const QImage &picture, const QString &fileName)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    QByteArray packed;
    packed.reserve(rgb.width() * rgb.height() * 3);
    for (int y = 0; y < rgb.height(); ++y)
        packed.append(reinterpret_cast<const char *>(rgb.constScanLine(y)), rgb.width() * 3);

    unsigned char *data = nullptr;
    unsigned long size = 0;
    if (!Compress(reinterpret_cast<const unsigned char *>(packed.constData()), rgb.width(), rgb.height(), 90,
                  &data, &size)) {
        std::free(data);
        return false;
    }
    QSaveFile file(fileName);
    const bool ok = file.open(QIODevice::WriteOnly) &&
                    file.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size)) ==
                        static_cast<qint64>(size) &&
                    file.commit();
    std::free(data);
    if (!ok)
        std::fprintf(stderr, "windrose_gen: cannot write %s: %s\n", qPrintable(fileName),
                     qPrintable(file.errorString()));
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    // Text drawing needs a GUI application, but no screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    if (argc != 2) {
        std::fprintf(stderr, "usage: windrose_gen <output-folder>\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.exists()) {
        std::fprintf(stderr, "windrose_gen: no such folder: %s\n", argv[1]);
        return 1;
    }
    const bool ok = WriteJpeg(DrawAzimuth(), folder.filePath(QStringLiteral("Windrose_AZ.jpg"))) &&
                    WriteJpeg(DrawElevation(), folder.filePath(QStringLiteral("Windrose_EL.jpg")));
    return ok ? 0 : 1;
}
