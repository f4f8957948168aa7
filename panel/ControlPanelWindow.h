/*
 * Declares the panel's main window and the unit-level state its source files share. The
 * constructor builds the controls; FormCreate then loads the settings and language, fills the
 * controls and opens the port, and only a successful open starts Timer1. Each tick polls the
 * controller, ApdComPort1TriggerAvail parses the reply into AxisPositions, and DrawNeedles paints
 * the needles on the overlay. Buttons and dial clicks send commands through sendGoTo or
 * runCommand, which stop the timer around the write. DebugMode decides at build time whether the
 * trace and the log appear.
 */
#pragma once
// The rotator control panel's main window.
#include "ComPort.h"
#include "ComboBox.h"
#include "Form.h"
#include "Image.h"
#include "Label.h"
#include "LanguageFile.h"
#include "NumEdit.h"
#include "TextFile.h"
#include "Timer.h"
#include "ReplyTrace.h"
#include "SettingsFile.h"

#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <array>
#include <memory>

#ifndef PANEL_DEBUG_MODE
// Builds that define PANEL_DEBUG_MODE as nonzero get the diagnostic window.
#define PANEL_DEBUG_MODE 0
#endif
// Diagnostic build: red window, reply trace shown, "QV_M.log" written.
inline constexpr bool DebugMode = PANEL_DEBUG_MODE != 0;

// Unit-level state of the panel; InitUnitState sets it to its start values.
extern PanelSettings Settings;
extern LanguageTextTable LanguageTexts;
extern QString StartDirectory;
extern std::array<int, 13> CommandBuffer;
extern std::array<int, 29> ReplyBuffer;
extern std::array<int, 2> AxisPositions;
void InitUnitState();

class DialOverlay;

class TForm1 : public vcl::TForm {
public:
    TForm1();
    ~TForm1() override;

    // Settings and language (Settings.cpp)
    void LoadSettings();
    void SaveSettings();
    void LoadLanguage();
    void OpenPort();
    QString InvalidEntryText(const QString &entry) const;

    void ComboBox1Change();
    void ComboBox2Change();
    void ComboBox3Change();
    void ComboBox4Change();
    void PBNumEdit3Exit();
    void PBNumEdit4Exit();
    void Button1Click();

    // Controller link (ControllerLink.cpp)
    void Timer1Timer();
    void ApdComPort1TriggerAvail(vcl::TApdComPort *CP, uint16_t Count);
    // Writes the first n entries of CommandBuffer as one block, and only while the port is open.
    void SendCommand(int n);
    // The count is clamped to the buffer's 13 entries.
    QByteArray commandBytes(int n) const;
    void SendGoAxis1();
    void SendGoAxis2();
    void SendGoBothAxes();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();
    void Button7Click();
    void Button8Click();
    void Button9Click();
    void Button10Click();
    void Button11Click();
    void Button12Click();
    void Button13Click();
    void Button14Click();

    // Dials (Dials.cpp)
    void DrawNeedles();
    void Image1MouseMove(int X, int Y);
    void Image2MouseMove(int X, int Y);
    void Image1Click();
    void Image2Click();

    // Controls, as the window design names them.
    QGroupBox *GroupBox2, *GroupBox3, *GroupBox4, *GroupBox5;
    vcl::TComboBox *ComboBox1, *ComboBox2, *ComboBox3, *ComboBox4;
    QLabel *Label1, *Label2, *Label3, *Label4;
    vcl::TValueLabel *Label6, *Label7; // the positions
    QPushButton *Button1, *Button2, *Button3, *Button4, *Button5, *Button6, *Button7, *Button8,
        *Button9, *Button10, *Button11, *Button12, *Button13, *Button14;
    vcl::TPBNumEdit *PBNumEdit1, *PBNumEdit2, *PBNumEdit3, *PBNumEdit4;
    vcl::TImage *Image1, *Image2;
    TReplyTrace *Memo1;
    vcl::TApdComPort *ApdComPort1;
    vcl::TTimer *Timer1;

    // This log is opened only in DebugMode, by FormCreate.
    vcl::TextFile PositionLog{vcl::TextFile::Checking::Checked};

protected:
    void FormCreate() override;
    void FormClose() override;
    void FormDestroy() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildWindow();
    void createOverlay();
    void redrawNeedlesAfterLayout();
    void refreshFromControls(bool pollInterval);
    void layOutDials();
    void sendText(const QByteArray &command);
    // Stops Timer1 so that a poll cannot go out while the command is being written, and starts it
    // again afterwards.
    void runCommand(const QByteArray &command, bool wait);
    // A target outside 0..999 sends nothing and shows an error. For example, "W" with targets 45
    // and 120 sends "W045 120".
    void sendGoTo(const QByteArray &letters, std::initializer_list<vcl::TPBNumEdit *> targets);

    // This stays null until createOverlay runs, so resizeEvent and redrawNeedlesAfterLayout check
    // it first.
    DialOverlay *m_overlay = nullptr;
};
