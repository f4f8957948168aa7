/*
 * Tests vcl::LoadJpegFile and vcl::DecodeJpeg. Pictures made by a small libjpeg writer in this
 * file are written to a per-test temporary directory, loaded back and compared pixel by pixel
 * within a tolerance. The delivered dial pictures, and those a generator program redraws when one
 * is configured, must be 200 by 200 RGB32 with a white centre disc. Missing, unreadable, truncated
 * or oversized files must throw EFOpenError or EInvalidGraphic with a message that names the file
 * and carries libjpeg's own text.
 */
#include "JpegImage.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

extern "C" {
#include <jpeglib.h>
}

namespace {

// --- a small JPEG writer for the test's own pictures ---------------------------------

struct WriterError {
    // Placed first so the cinfo->err pointer libjpeg hands back can be cast to the whole
    // WriterError.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

// Replaces libjpeg's default error_exit, which ends the process; this jumps back to the setjmp in
// Compress instead.
void OnWriterError(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<WriterError *>(cinfo->err)->jump, 1);
}

// Encodes packed samples (1 or 3 per pixel); no C++ objects live in this frame.
bool Compress(const unsigned char *samples, int width, int height, int components, bool progressive,
              unsigned char **out, unsigned long *size)
{
    jpeg_compress_struct cinfo;
    WriterError err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = OnWriterError;
    // A nonzero return means OnWriterError jumped here, so the half-built compressor is destroyed
    // and the call reports failure.
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    // libjpeg allocates the output buffer and sets *out and *size. EncodeJpeg releases that buffer
    // with std::free.
    jpeg_mem_dest(&cinfo, out, size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = components;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    // Full quality with every sampling factor 1, so chroma is not subsampled and the decoded
    // colours stay within the small tolerances the tests use.
    jpeg_set_quality(&cinfo, 100, TRUE);
    for (int i = 0; i < cinfo.num_components; ++i)
        cinfo.comp_info[i].h_samp_factor = cinfo.comp_info[i].v_samp_factor = 1;
    if (progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // Each row starts next_scanline · width · components bytes into the packed buffer. The
        // const_cast exists only because libjpeg's row type is not const.
        JSAMPROW row = const_cast<JSAMPROW>(samples + size_t(cinfo.next_scanline) * width * components);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

// Returns an empty array when compression fails, which the callers assert against.
QByteArray EncodeJpeg(const QImage &image, bool grayscale, bool progressive = false)
{
    const QImage source = image.convertToFormat(grayscale ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    const int components = grayscale ? 1 : 3;
    QByteArray packed;
    // QImage rows may carry padding, so only width · components bytes of each row are copied to
    // make the packed layout Compress expects.
    for (int y = 0; y < source.height(); ++y)
        packed.append(reinterpret_cast<const char *>(source.constScanLine(y)), source.width() * components);
    unsigned char *data = nullptr;
    unsigned long size = 0;
    const bool ok = Compress(reinterpret_cast<const unsigned char *>(packed.constData()), source.width(),
                             source.height(), components, progressive, &data, &size);
    QByteArray jpeg = ok ? QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)) : QByteArray();
    std::free(data);
    return jpeg;
}

QString DataFile(const char *name)
{
    return QDir(QStringLiteral(DIALS_DATA_DIR)).filePath(QString::fromLatin1(name));
}

QByteArray ReadAll(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteAll(const QString &fileName, const QByteArray &bytes)
{
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Each channel within tolerance of the expected colour.
::testing::AssertionResult Near(QRgb actual, QRgb expected, int tolerance)
{
    if (std::abs(qRed(actual) - qRed(expected)) <= tolerance &&
        std::abs(qGreen(actual) - qGreen(expected)) <= tolerance &&
        std::abs(qBlue(actual) - qBlue(expected)) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel " << std::hex << actual << " is not near " << expected;
}

// Each test gets a fresh temporary directory, removed when the fixture is destroyed. Path names a
// file inside it.
class JpegImageTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString Path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
    QTemporaryDir dir;
};

// A dial picture: 200 by 200, the needle's disc of radius 33 plain white, and
// drawing around it.
void ExpectDialPicture(const QString &fileName)
{
    SCOPED_TRACE(fileName.toStdString());
    QImage picture;
    ASSERT_NO_THROW(picture = vcl::LoadJpegFile(fileName));
    ASSERT_EQ(picture.size(), QSize(200, 200));
    EXPECT_EQ(picture.format(), QImage::Format_RGB32);
    int offWhite = 0;
    int ink = 0;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 200; ++x) {
            const QRgb pixel = picture.pixel(x, y);
            const int dx = x - 100;
            const int dy = y - 100;
            // Inside radius 33 around (100, 100) every pixel must be white within 6 per channel to
            // allow for JPEG noise. Outside, pixels darker than grey 128 count as drawing.
            if (dx * dx + dy * dy <= 33 * 33) {
                if (!Near(pixel, qRgb(255, 255, 255), 6))
                    ++offWhite;
            } else if (qGray(pixel) < 128) {
                ++ink;
            }
        }
    }
    EXPECT_EQ(offWhite, 0) << "pixels in the centre disc that are not white";
    EXPECT_GT(ink, 300) << "too little drawing around the centre";
}

TEST_F(JpegImageTest, DeliveredDialPictures)
{
    ExpectDialPicture(DataFile("Windrose_AZ.jpg"));
    ExpectDialPicture(DataFile("Windrose_EL.jpg"));
}

#ifdef WINDROSE_GEN
// WINDROSE_GEN is the generator program's path. It is given the temporary directory to write into,
// must finish within 20 seconds with exit code 0, and its pictures must pass the same checks as
// the delivered ones.
TEST_F(JpegImageTest, GeneratorRedrawsDialPictures)
{
    QProcess generator;
    generator.start(QStringLiteral(WINDROSE_GEN), {dir.path()});
    ASSERT_TRUE(generator.waitForFinished(20000));
    ASSERT_EQ(generator.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(generator.exitCode(), 0) << generator.readAllStandardError().toStdString();
    ExpectDialPicture(Path("Windrose_AZ.jpg"));
    ExpectDialPicture(Path("Windrose_EL.jpg"));
}
#endif

TEST_F(JpegImageTest, DecodesGrayscale)
{
    // Grey values run x · 6, from 0 to 234 across the 40 columns. The decoded picture must repeat
    // each value in all three channels within 3.
    QImage gradient(40, 24, QImage::Format_Grayscale8);
    for (int y = 0; y < gradient.height(); ++y)
        for (int x = 0; x < gradient.width(); ++x)
            gradient.scanLine(y)[x] = static_cast<uchar>(x * 6);
    const QByteArray jpeg = EncodeJpeg(gradient, true);
    ASSERT_FALSE(jpeg.isEmpty());
    WriteAll(Path("gray.jpg"), jpeg);

    const QImage picture = vcl::LoadJpegFile(Path("gray.jpg"));
    ASSERT_EQ(picture.size(), gradient.size());
    EXPECT_EQ(picture.format(), QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            ASSERT_TRUE(Near(picture.pixel(x, y), qRgb(x * 6, x * 6, x * 6), 3)) << "at " << x << "," << y;
}

TEST_F(JpegImageTest, DecodesColoursInTheirChannels)
{
    // Quadrants of red, green, blue and yellow, 16 by 16 pixels each.
    const QRgb colours[4] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 0)};
    QImage source(32, 32, QImage::Format_RGB32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            source.setPixel(x, y, colours[(y / 16) * 2 + x / 16]);
    WriteAll(Path("colour.jpg"), EncodeJpeg(source, false));

    const QImage picture = vcl::LoadJpegFile(Path("colour.jpg"));
    ASSERT_EQ(picture.size(), QSize(32, 32));
    EXPECT_EQ(picture.format(), QImage::Format_RGB32);
    for (int q = 0; q < 4; ++q)
        EXPECT_TRUE(Near(picture.pixel((q % 2) * 16 + 8, (q / 2) * 16 + 8), colours[q], 8)) << "quadrant " << q;
}

// A missing file and a directory named like a picture must both fail at opening, with the exact
// message and the full path.
TEST_F(JpegImageTest, FileThatCannotBeOpened)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.jpg")));
    for (const QString &name : {Path("missing.jpg"), Path("folder.jpg")}) {
        SCOPED_TRACE(name.toStdString());
        try {
            vcl::LoadJpegFile(name);
            ADD_FAILURE() << "no exception";
        } catch (const vcl::EFOpenError &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Cannot open file \"%1\"").arg(name));
        }
    }
}

// The load fails with the picture error: the file's name, then libjpeg's text (or its start).
void ExpectPictureError(const QString &name, const char *decoderMessage)
{
    try {
        vcl::LoadJpegFile(name);
        ADD_FAILURE() << "no exception";
    } catch (const vcl::EInvalidGraphic &e) {
        // The message must start with the file name in quotes, then libjpeg's text or the start of
        // it.
        const QString prefix = QStringLiteral("JPEG error in file \"%1\": ").arg(name);
        EXPECT_TRUE(e.Message().startsWith(prefix + QString::fromLatin1(decoderMessage))) << e.Message().toStdString();
    }
}

TEST_F(JpegImageTest, FileThatIsNotAReadableJpeg)
{
    const QByteArray good = ReadAll(DataFile("Windrose_AZ.jpg"));
    ASSERT_GT(good.size(), 1000);
    const struct {
        const char *name;
        QByteArray content;
        const char *decoderMessage; // libjpeg's text, or its start
    } cases[] = {
        {"text.jpg", "This is not a picture.\r\n", "Not a JPEG file"},
        {"empty.jpg", "", "Empty input file"},
        {"half.jpg", good.left(good.size() / 2), "Premature end of JPEG file"},
        {"header-only.jpg", good.left(20), "Premature end of JPEG file"},
        // Cut short but closed by an end marker: libjpeg only warns and would fill the
        // rest with grey.
        {"truncated-with-end.jpg", good.left(good.size() / 2) + QByteArray("\xFF\xD9", 2),
         "Corrupt JPEG data"},
    };
    for (const auto &c : cases) {
        const QString name = Path(c.name);
        SCOPED_TRACE(name.toStdString());
        WriteAll(name, c.content);
        ExpectPictureError(name, c.decoderMessage);
    }
}

// A small valid picture (grayscale, or progressive colour) whose frame header is rewritten
// to declare another size.
QByteArray WithDeclaredSize(int width, int height, bool progressiveColour = false)
{
    QImage small(8, 8, QImage::Format_RGB32);
    small.fill(qRgb(128, 64, 32));
    QByteArray jpeg = EncodeJpeg(small, !progressiveColour, progressiveColour);
    const qsizetype sof = jpeg.indexOf(QByteArray(progressiveColour ? "\xFF\xC2" : "\xFF\xC0", 2));
    if (sof < 0 || sof + 9 > jpeg.size())
        return {};
    jpeg[sof + 5] = char(height >> 8);
    jpeg[sof + 6] = char(height);
    jpeg[sof + 7] = char(width >> 8);
    jpeg[sof + 8] = char(width);
    return jpeg;
}

TEST_F(JpegImageTest, DeclaredSizeFarBeyondADialIsRefusedBeforeDecoding)
{
    const struct {
        const char *name;
        int width, height;
        const char *decoderMessage;
        // Cases that leave this out get a baseline grayscale picture.
        bool progressiveColour = false;
    } cases[] = {
        // The header of a few hundred bytes asks for 16 GB of pixels.
        {"huge.jpg", 65208, 65285, "Picture of 65208 x 65285 pixels is larger than 4096 x 4096"},
        {"wide.jpg", 4097, 8, "Picture of 4097 x 8 pixels is larger than 4096 x 4096"},
        {"tall.jpg", 8, 4097, "Picture of 8 x 4097 pixels is larger than 4096 x 4096"},
        // At the bound the size is accepted; the 8 by 8 data then runs short.
        {"at-bound.jpg", 4096, 8, "Corrupt JPEG data"},
        // Within the bound, a progressive colour picture needs all its coefficients at
        // once (96 MB here), more than the decoder may take.
        {"progressive-at-bound.jpg", 4096, 4096, "Backing store not supported", true},
    };
    for (const auto &c : cases) {
        const QString name = Path(c.name);
        SCOPED_TRACE(name.toStdString());
        const QByteArray jpeg = WithDeclaredSize(c.width, c.height, c.progressiveColour);
        ASSERT_FALSE(jpeg.isEmpty());
        WriteAll(name, jpeg);
        ExpectPictureError(name, c.decoderMessage);
    }
}

TEST_F(JpegImageTest, DecodesBytesAlreadyRead)
{
    // DecodeJpeg takes bytes already in memory. The name given is used only in the error message,
    // as the file name is by LoadJpegFile.
    const QImage picture = vcl::DecodeJpeg(ReadAll(DataFile("Windrose_EL.jpg")), QStringLiteral("EL"));
    EXPECT_EQ(picture.size(), QSize(200, 200));
    try {
        // Three bytes hold the start-of-image marker and the first byte of another marker, and
        // then the data ends.
        vcl::DecodeJpeg(QByteArray("\xFF\xD8\xFF", 3), QStringLiteral("named"));
        ADD_FAILURE() << "no exception";
    } catch (const vcl::EInvalidGraphic &e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("JPEG error in file \"named\": "))) << e.Message().toStdString();
    }
}

} // namespace
