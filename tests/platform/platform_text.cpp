// Outside text in the layer: labels, boxes, captions and hints show it as it stands, and a
// message quotes only a short piece of it.
#include "Application.h"
#include "Dialogs.h"
#include "Exceptions.h"
#include "Form.h"
#include "Label.h"
#include "SysUtils.h"
#include "../support/Widgets.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QToolTip>
#include <QWindow>
#include <QtTest>

namespace {
// The single character U+2026 marks every cut in quoted or shown text.
const QString kEllipsis = QString(QChar(0x2026));
// Markup that a rich-text widget would render as bold text and an image. Each plain-text test
// expects these characters back literally.
const QString kMarkup = QStringLiteral("<b>12</b> <img src=\"/dev/zero\">");

// Runs show() while a check looks at the modal box it opens, then closes the box.
template <class Check> void whileModal(const std::function<void()> &show, Check check)
{
    // The poll keeps firing while the box is open, so seen limits the check to the first modal
    // widget found.
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // The timer fires inside show() because the modal box runs its own nested event loop;
        // polling every 10 ms finds the box once it is active.
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || seen)
            return;
        seen = true;
        check(modal);
        // Rejecting the dialog ends its nested loop so that show() returns. A modal widget that is
        // not a QDialog is not closed here.
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
    });
    poll.start(10);
    show();
    // If no modal widget appeared during show(), the check never ran, and this line fails the
    // test.
    QVERIFY(seen);
}
} // namespace

class TextTest : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // Each test starts with an empty record of boxes and the same auto-close setting.
        vcl::testing::Boxes().clear();
        vcl::testing::SetAutoClose(0);
    }

    void shortened_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("quoted");
        // The limit is 64 characters: a 64-character text stays whole, a 65-character one becomes
        // 64 characters plus the ellipsis, and so does 1 MB.
        const QString a63(63, u'a'), a64(64, u'a');
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("short") << "fast" << "fast";
        QTest::newRow("exactly the limit") << a64 << a64;
        QTest::newRow("one more") << a64 + u'b' << a64 + kEllipsis;
        QTest::newRow("1 MB of digits") << QString(1 << 20, u'9') << QString(64, u'9') + kEllipsis;
        // NUL is an ordinary character here, not a terminator.
        QTest::newRow("NUL kept") << QStringLiteral("1") + QChar(0) + "2" << QStringLiteral("1") + QChar(0) + "2";
        // A character outside the basic plane across the cut is left out whole.
        QTest::newRow("pair not split") << a63 + QString::fromUtf8("\xF0\x9F\x98\x80") + "z" << a63 + kEllipsis;
        // 62 'a's plus a two-unit pair make exactly 64 units, so the cut after them keeps the
        // pair. In the row above, 63 'a's put the pair across units 64 and 65, so the whole pair
        // goes.
        QTest::newRow("pair before the cut") << QString(62, u'a') + QString::fromUtf8("\xF0\x9F\x98\x80") + "z"
                                             << QString(62, u'a') + QString::fromUtf8("\xF0\x9F\x98\x80") + kEllipsis;
    }
    void shortened()
    {
        QFETCH(QString, text);
        QFETCH(QString, quoted);
        QCOMPARE(vcl::ShortQuote(text), quoted);
    }

    void conversionMessageQuotesAShortPiece_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        const QString digits(1 << 20, u'1');
        // The conversion message quotes the shortened text: 1 MB of digits becomes 64 digits plus
        // the ellipsis inside the quotes.
        QTest::newRow("1 MB of digits") << digits << "'" + digits.left(64) + kEllipsis + "' is not a valid integer value";
        QTest::newRow("NUL inside") << QStringLiteral("1") + QChar(0) + "2"
                                    << QStringLiteral("'1") + QChar(0) + "2' is not a valid integer value";
        // Markup is quoted as typed, with no escaping.
        QTest::newRow("markup") << kMarkup << "'" + kMarkup + "' is not a valid integer value";
    }
    void conversionMessageQuotesAShortPiece()
    {
        QFETCH(QString, text);
        QFETCH(QString, message);
        QString caught;
        try {
            vcl::StrToInt(text);
        } catch (const vcl::EConvertError &e) {
            caught = e.Message();
        }
        QCOMPARE(caught, message);
        // The default handler shows the stored text, NUL and all.
        vcl::Guarded([&] { vcl::StrToInt(text); });
        QCOMPARE(vcl::testing::BoxTexts(), QStringList{message + u'.'});
    }

    void defaultHandlerBoundsAnyMessage()
    {
        const std::string huge(1 << 20, 'x');
        // Both a standard exception and the layer's own Exception are cut the same way: 1 MB
        // becomes 512 characters, the ellipsis and the period.
        vcl::Guarded([&] { throw std::runtime_error(huge); });
        vcl::Guarded([&] { throw vcl::Exception(QString::fromStdString(huge)); });
        const QString shown = QString(512, u'x') + kEllipsis + u'.';
        QCOMPARE(vcl::testing::BoxTexts(), (QStringList{shown, shown}));
    }

    void boxesShowTheirTextAsPlainText()
    {
        vcl::testing::SetAutoClose(-1);
        // Three routes to a box: an error box, an information box, and the default handler.
        const std::function<void()> boxes[] = {
            [] { vcl::ShowErrorBox(kMarkup); },
            [] { vcl::ShowInformationBox(kMarkup); },
            [] { vcl::HandleException(vcl::Exception(kMarkup)); },
        };
        for (const auto &show : boxes)
            whileModal(show, [](QWidget *modal) {
                auto *box = qobject_cast<QMessageBox *>(modal);
                QVERIFY(box);
                // Both the box's own format and that of its internal label, found by Qt's object
                // name, must be plain text, because the label is what draws the text.
                QCOMPARE(box->textFormat(), Qt::PlainText);
                // startsWith, because the handler appends a period to a message that lacks one.
                QVERIFY(box->text().startsWith(kMarkup));
                auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
                QVERIFY(label);
                QCOMPARE(label->textFormat(), Qt::PlainText);
            });
    }

    void inputBoxPromptIsPlainText()
    {
        QString value;
        // Qt replaces "[*]" in a window title with a modified-marker; the title on the native
        // window must still show it literally.
        whileModal([&] { vcl::InputQuery(QStringLiteral("Caption [*]"), kMarkup, value, false); },
                   [](QWidget *modal) {
                       auto *dialog = qobject_cast<QInputDialog *>(modal);
                       QVERIFY(dialog);
                       QCOMPARE(dialog->labelText(), kMarkup);
                       // Every label in the dialog is checked, not only the prompt.
                       for (const QLabel *label : dialog->findChildren<QLabel *>())
                           QCOMPARE(label->textFormat(), Qt::PlainText);
                       QCOMPARE(dialog->windowHandle()->title(), QStringLiteral("Caption [*]"));
                   });
    }

    // A masked value of 32 characters (the firmware password) shows whole in the entry
    // field: neither its first nor its last character is cut off.
    void inputBoxShowsTheWholeMaskedValue_data()
    {
        QTest::addColumn<bool>("masked");
        QTest::addColumn<QString>("value");
        QTest::newRow("masked password") << true << QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
        // Thirty-two 'W's are the unmasked comparison: a wide letter in every position.
        QTest::newRow("plain, wide letters") << false << QString(32, u'W');
    }
    void inputBoxShowsTheWholeMaskedValue()
    {
        QFETCH(bool, masked);
        QFETCH(QString, value);
        whileModal([&] { vcl::InputQuery(QStringLiteral("Password required"), QStringLiteral("Password"), value, masked); },
                   [&](QWidget *modal) {
                       auto *edit = modal->findChild<QLineEdit *>();
                       QVERIFY(edit);
                       // The line edit's geometry and scrolling are final only once the window is
                       // exposed.
                       QVERIFY(QTest::qWaitForWindowExposed(modal));
                       QCOMPARE(edit->displayText().size(), 32);
                       // The cursor sits after the last character, i.e. at the end of the value.
                       QCOMPARE(edit->cursorPosition(), 32);
                       const QRect inside = edit->contentsRect();
                       // A point just inside the left edge maps to position 0 and one just inside
                       // the right edge to 32, so the field shows the value without scrolling
                       // either end out of view.
                       QCOMPARE(edit->cursorPositionAt(QPoint(inside.left() + 1, inside.center().y())), 0);
                       QCOMPARE(edit->cursorPositionAt(QPoint(inside.right() - 1, inside.center().y())), 32);
                   });
    }

    // Qt's own texts follow the desktop's language; English is Qt's own.
    void qtTextsInTheDesktopLanguage_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("cancel");   // a box's button that Qt captions
        QTest::addColumn<QString>("fileName"); // the file dialog's label
        QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << "Abbrechen" << "Datei&name:";
        QTest::newRow("French") << QLocale(QLocale::French, QLocale::France) << "Annuler" << "&Nom de fichier :";
        QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedStates) << "Cancel" << "File &name:";
    }
    void qtTextsInTheDesktopLanguage()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, cancel);
        QFETCH(QString, fileName);
        // Loads Qt's translations for the row's locale; the scope guard reloads them for the C
        // locale so that later tests see English.
        vcl::Application::LoadQtTranslations(locale);
        const auto english = qScopeGuard([] { vcl::Application::LoadQtTranslations(QLocale::c()); });
        QMessageBox box;
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        QCOMPARE(box.button(QMessageBox::Cancel)->text(), cancel);
        QFileDialog dialog;
        // The widget-based dialog is forced so that its label exists as a child and can be found
        // by name.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        auto *label = dialog.findChild<QLabel *>(QStringLiteral("fileNameLabel"));
        QVERIFY(label);
        QCOMPARE(label->text(), fileName);
    }

    void labelIsPlainTextFromTheStart()
    {
        // The text is plain from the constructor on; no later format call is needed, and setText
        // keeps it plain.
        vcl::TLabel label(kMarkup);
        QCOMPARE(label.textFormat(), Qt::PlainText);
        QCOMPARE(label.text(), kMarkup);
        // The size hint covers the literal characters, not the narrower rendered markup.
        QVERIFY(label.sizeHint().width() >= label.fontMetrics().horizontalAdvance(kMarkup));
        label.setText(QStringLiteral("<i>x</i>"));
        QCOMPARE(label.textFormat(), Qt::PlainText);
    }

    // A value label sized once per text is sized and drawn as a label whose text is set
    // and adjusted every time: back to a text it showed, a wider one, after a font change.
    void valueLabelFitsEachTextAsAdjustSizeDoes()
    {
        // fitted uses setTextFitted; adjusted is the reference that calls setText and adjustSize
        // every time.
        vcl::TForm form;
        form.resize(300, 100);
        auto *fitted = new vcl::TValueLabel(QStringLiteral("0"), &form);
        auto *adjusted = new vcl::TValueLabel(QStringLiteral("0"), &form);
        adjusted->move(0, 50);
        QFont bold = form.font();
        bold.setBold(true);
        bold.setPointSize(bold.pointSize() + 2);
        // Both labels get the same font, minimum width and initial size, so any later difference
        // comes from how each text is set.
        for (QLabel *l : {static_cast<QLabel *>(fitted), static_cast<QLabel *>(adjusted)}) {
            l->setFont(bold);
            // With a minimum width of 60, short texts such as "7°" also test that the fitted label
            // keeps the same lower bound.
            l->setMinimumWidth(60);
            l->adjustSize();
        }
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const QString degree = QStringLiteral("\u00B0");
        // The sequence returns to a text shown before, grows to the widest text, shrinks again,
        // and repeats the widest text after a 6-point font increase, marked by the "font" entry.
        const QStringList texts{"45" + degree, "359" + degree, "45" + degree, "1234567890" + degree,
                                "7" + degree, "359" + degree, "font", "1234567890" + degree};
        for (const QString &text : texts) {
            // "font" is never shown; it only enlarges the font of both labels.
            if (text == "font") {
                bold.setPointSize(bold.pointSize() + 6);
                fitted->setFont(bold);
                adjusted->setFont(bold);
                continue;
            }
            fitted->setTextFitted(text);
            adjusted->setText(text);
            adjusted->adjustSize();
            QCOMPARE(fitted->text(), text);
            QCOMPARE(fitted->size(), adjusted->size());
            // The two labels must be pixel-identical, not just the same size.
            QCOMPARE(fitted->grab().toImage(), adjusted->grab().toImage());
        }
    }

    void captionShowsItsPlaceholderLiterally_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::newRow("plain") << "Calibration";
        QTest::newRow("placeholder") << "Step [*] 1";
        QTest::newRow("doubled placeholder") << "[*][*]";
        QTest::newRow("markup") << kMarkup;
    }
    void captionShowsItsPlaceholderLiterally()
    {
        QFETCH(QString, caption);
        vcl::TForm form;
        form.setCaption(caption);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The native window's title must equal the caption exactly, placeholders and markup
        // included.
        QCOMPARE(form.windowHandle()->title(), caption);
    }

    void hintsShowAsPlainText_data()
    {
        QTest::addColumn<QString>("hint");
        QTest::newRow("plain") << "Parking Position 1";
        QTest::newRow("markup") << kMarkup;
        // The entity must show as its four characters, not as '<'.
        QTest::newRow("entity") << "a &lt; b";
        QTest::newRow("line break tag") << "one<br>two";
    }
    void hintsShowAsPlainText()
    {
        QFETCH(QString, hint);
        vcl::TForm form;
        auto *button = new QPushButton(QStringLiteral("Park"), &form);
        button->setGeometry(10, 10, 100, 30);
        // The hint is set straight on a plain QPushButton; showing it as plain text is up to the
        // form.
        button->setToolTip(hint);
        form.resize(200, 100);
        form.show();
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // Two moves inside the button: the first enters it, the second leaves the pointer resting
        // within it so the tooltip can appear.
        QTest::mouseMove(button, QPoint(20, 15));
        QTest::mouseMove(button, QPoint(30, 15)); // a person's pointer comes to rest on it
        QTRY_VERIFY_WITH_TIMEOUT(testsupport::ShownToolTip(), 5000);
        // The text the tooltip shows equals the hint, and the stored tooltip stays unchanged
        // rather than escaped.
        QCOMPARE(testsupport::ToolTipReading(testsupport::ShownToolTip()), hint);
        QCOMPARE(button->toolTip(), hint);
        // Hides the tooltip and waits until it is gone, so none is left over for the next row.
        QToolTip::hideText();
        QTRY_VERIFY_WITH_TIMEOUT(!testsupport::ShownToolTip(), 5000);
    }
};

QTEST_MAIN(TextTest)
#include "platform_text.moc"
