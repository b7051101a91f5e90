// The main window's layout: its regions, the controls at their design
// places with their design names, sizes and texts, the status bar and the
// tray menu. Behaviour is connected elsewhere (ConnectShell, ConnectControls).
#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include "form_power_mian.h"
#include "logic/control_mode.h"
#include "widgets/artwork.h"
#include "widgets/timage.h"

namespace {

// Builds the main window from fixed pixel geometry. The window is centred on the primary screen,
// with a header of tool buttons and titles above a body. The body holds three read-out rows, the
// supply area with its switches and knobs, and a lower panel with two curves and the keypad; the
// status bar and tray menu come last. Each control is stored in a member field under its design
// name, and the knob, LED, curve and key widgets come from the Create factories. Some widgets
// exist only as hidden picture sources or geometry guides: PV1 gives the meters their size, and
// the on, off and flag images supply pictures that are copied onto shown ones.
constexpr int kWindowWidth = 817;
constexpr int kWindowHeight = 612;
constexpr int kMinWindowWidth = 807;
constexpr int kHeaderHeight = 56;
constexpr int kHeaderButton = 44;
// The three read-out rows: voltage, current, power.
constexpr int kReadoutRowTop = 6;
constexpr int kReadoutRowHeight = 92;
// Left edge of the supply area: list, control mode, switches, knobs.
constexpr int kSupplyAreaLeft = 452;

const QString kCaption = QStringLiteral("Voltiq(2020)v2.0");
const QString kCompanyDesignText = QStringLiteral("ORVANE ELECTRONIC  ");

// PlainText stops a label from reading its text as rich text, so every text is shown as written.
QLabel* MakeLabel(QWidget* parent, const QString& name, const QString& text, const QRect& rect,
                  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(alignment);
    label->setGeometry(rect);
    return label;
}

// Images built with visible false hold artwork that other code copies onto the shown images.
TImage* MakeImage(QWidget* parent, const QString& name, const QString& artwork, const QRect& rect,
                  bool visible = true) {
    auto* image = new TImage(parent);
    image->setObjectName(name);
    image->setGeometry(rect);
    image->LoadArtwork(artwork);
    image->setVisible(visible);
    return image;
}

QFrame* MakeFrame(QWidget* parent, const QString& name, const QRect& rect) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Sunken);
    frame->setGeometry(rect);
    return frame;
}

}  // namespace

void TFormPowerMian::BuildLayout() {
    setWindowTitle(kCaption);
    setWindowIcon(ArtworkIcon(QStringLiteral("logo")));
    // The window is resized before centring, since CentreOn uses the current rect().
    resize(kWindowWidth, kWindowHeight);
    setMinimumWidth(kMinWindowWidth);
    // Without a primary screen the window keeps its default position.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        CentreOn(screen->availableGeometry());
    }
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("Central"));
    // With no margins or spacing, the header, body and status bar meet edge to edge.
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    setCentralWidget(central);

    PanelHeader = new QFrame(central);
    PanelHeader->setObjectName(QStringLiteral("PanelHeader"));
    PanelHeader->setFrameShape(QFrame::StyledPanel);
    PanelHeader->setFrameShadow(QFrame::Raised);
    PanelHeader->setFixedHeight(kHeaderHeight);
    column->addWidget(PanelHeader);
    BuildHeader(PanelHeader);

    auto* body = new QWidget(central);
    body->setObjectName(QStringLiteral("Body"));
    // The body gets stretch 1, so it takes all the height that the fixed header and the status bar
    // leave. Its children are placed by absolute geometry, not by a layout.
    column->addWidget(body, 1);
    BuildReadouts(body);
    BuildSupplyArea(body);
    BuildLowerPanel(body);

    // BuildStatusBar parents the bar to centralWidget(), which is why setCentralWidget comes
    // before it.
    BuildStatusBar();
    column->addWidget(StatusBar1);
    BuildTrayMenu();
}

void TFormPowerMian::CentreOn(const QRect& area) {
    // For an available area of 1920 by 1040 at the origin, the area's centre is (959, 519) and a
    // 817 by 612 window's rect centre is (408, 305), so the window moves to (551, 214).
    move(area.center() - rect().center());
}

void TFormPowerMian::BuildHeader(QWidget* header) {
    struct HeaderButton {
        QToolButton** field;
        const char* name;
        const char* hint;
        const char* artwork;
        bool enabled;
    };
    // Array order is the left-to-right order of the buttons; only Setting and Quit start enabled.
    const HeaderButton buttons[] = {
        {&btnRun, "btnRun", "Start", "start", false},
        {&btnStop, "btnStop", "Stop", "stop", false},
        {&btnSetting, "btnSetting", "Setting", "setting", true},
        {&btnConfig, "btnConfig", "Power Setting", "supplies", false},
        {&btnReport, "btnReport", "Report", "report", false},
        {&btnClose, "btnClose", "Quit", "quit", true},
    };
    // Buttons step 48 pixels (44 plus a gap of 4) from x 6, giving 6, 54, 102, 150, 198 and 246
    // and leaving x at 294. Each is centred in the 56-pixel header at y (56 - 44) / 2 = 6.
    int x = 6;
    for (const HeaderButton& b : buttons) {
        auto* button = new QToolButton(header);
        button->setObjectName(QString::fromLatin1(b.name));
        button->setToolTip(QString::fromLatin1(b.hint));
        button->setIcon(ArtworkIcon(QString::fromLatin1(b.artwork)));
        button->setIconSize(QSize(34, 34));
        button->setAutoRaise(true);
        button->setGeometry(x, (kHeaderHeight - kHeaderButton) / 2, kHeaderButton, kHeaderButton);
        button->setEnabled(b.enabled);
        *b.field = button;
        x += kHeaderButton + 4;
    }
    // The user buttons exist for the role rules but are never shown.
    struct UserButton {
        QToolButton** field;
        const char* name;
        const char* hint;
    };
    const UserButton userButtons[] = {
        {&btnUserLogin, "btnUserLogin", "Login"},
        {&btnUserLogout, "btnUserLogout", "Logout"},
        {&btnUserManage, "btnUserManage", "User Manage"},
    };
    for (const UserButton& b : userButtons) {
        auto* button = new QToolButton(header);
        button->setObjectName(QString::fromLatin1(b.name));
        button->setToolTip(QString::fromLatin1(b.hint));
        // The hidden user buttons share x 294 without advancing it, so the logo follows straight
        // after the visible buttons.
        button->setGeometry(x, (kHeaderHeight - kHeaderButton) / 2, kHeaderButton, kHeaderButton);
        button->hide();
        *b.field = button;
    }
    // With the gap, the logo sits at x 306 and the title starts at 364.
    x += 12;
    Image1 =
        MakeImage(header, QStringLiteral("Image1"), QStringLiteral("logo"), QRect(x, 4, 48, 48));
    Image1->setCursor(Qt::WhatsThisCursor);
    QFont title(QStringLiteral("Times New Roman"));
    title.setBold(true);
    title.setPixelSize(22);
    Label8 = MakeLabel(header, QStringLiteral("Label8"), QStringLiteral("KELD DC POWER SUPPLY "),
                       QRect(x + 58, 4, 330, 26));
    Label8->setFont(title);
    // The company font copies the bold title font and only shrinks its size.
    QFont company = title;
    company.setPixelSize(14);
    Labelcommpy = MakeLabel(header, QStringLiteral("Labelcommpy"), kCompanyDesignText,
                            QRect(x + 60, 30, 330, 20));
    Labelcommpy->setFont(company);
    Button1 = new QPushButton(QStringLiteral("Button1"), header);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setEnabled(false);
    Button1->hide();
}

void TFormPowerMian::BuildReadouts(QWidget* body) {
    struct Row {
        const char* title;
        const char* readH;
        const char* readL;
        const char* setH;
        const char* setL;
        // fields holds the addresses of the four LED members in the same order as the four names:
        // read high, read low, setting high, setting low.
        QWidget** fields[4];
        QFrame** border;
        const char* borderName;
    };
    const Row rows[] = {
        {"Voltage (V)",
         "LedVolReadH",
         "LedVolReadL",
         "LedVolSettingH",
         "LedVolSettingL",
         {&LedVolReadH, &LedVolReadL, &LedVolSettingH, &LedVolSettingL},
         &MMBorderVol,
         "MMBorderVol"},
        {"Current (A)",
         "LedCurReadH",
         "LedCurReadL",
         "LedCurSettingH",
         "LedCurSettingL",
         {&LedCurReadH, &LedCurReadL, &LedCurSettingH, &LedCurSettingL},
         &MMBorderCur,
         "MMBorderCur"},
        {"Power (W)",
         "LedPowerReadH",
         "LedPowerReadL",
         "LedPowerWriteH",
         "LedPowerWriteL",
         {&LedPowerReadH, &LedPowerReadL, &LedPowerWriteH, &LedPowerWriteL},
         &MMBorderPow,
         "MMBorderPow"},
    };
    constexpr int kRowHeight = kReadoutRowHeight;
    // Rows are 92 pixels apart from y 6, so the voltage, current and power rows start at 6, 98 and
    // 190.
    int y = kReadoutRowTop;
    int index = 0;
    for (const Row& row : rows) {
        auto* box = MakeFrame(body, QStringLiteral("GroupRead%1").arg(index), QRect(4, y, 440, 86));
        box->setFrameShadow(QFrame::Raised);
        QFont bold = font();
        bold.setBold(true);
        MakeLabel(body, QStringLiteral("LabelRead%1").arg(index), QString::fromLatin1(row.title),
                  QRect(12, y + 4, 110, 16))
            ->setFont(bold);
        MakeLabel(body, QStringLiteral("LabelSet%1").arg(index), QStringLiteral("Setting"),
                  QRect(160, y + 22, 80, 14));
        // names, places and row.fields share their index, so entry i of each describes the same
        // LED panel.
        const QString names[4] = {QString::fromLatin1(row.readH), QString::fromLatin1(row.readL),
                                  QString::fromLatin1(row.setH), QString::fromLatin1(row.setL)};
        // The read pair uses large panels; the setting pair uses small ones below the Setting
        // label.
        const QRect places[4] = {QRect(12, y + 24, 62, 40), QRect(82, y + 24, 62, 40),
                                 QRect(160, y + 40, 38, 26), QRect(204, y + 40, 38, 26)};
        for (int i = 0; i < 4; ++i) {
            QWidget* led = CreateLedPanel(names[i], body);
            led->setGeometry(places[i]);
            *row.fields[i] = led;
        }
        // The decimal points between the panels of each pair.
        for (const QRect& dot : {QRect(76, y + 60, 4, 4), QRect(199, y + 62, 4, 4)}) {
            // The dots sit in the gaps: x 76 between the read panels (one ending at 74, the next
            // starting at 82), and x 199 between the setting panels (ending at 198, starting at
            // 204).
            auto* point = new QFrame(body);
            // The name joins the row index and the dot's x, so every dot has its own name.
            point->setObjectName(QStringLiteral("LedDot%1_%2").arg(index).arg(dot.x()));
            point->setGeometry(dot);
            point->setStyleSheet(QStringLiteral("background:#ff3020;"));
        }
        *row.border =
            MakeFrame(body, QString::fromLatin1(row.borderName), QRect(250, y + 4, 188, 78));
        y += kRowHeight;
        ++index;
    }
    // This call uses the same row constants as the loop, not the frames the loop made.
    BuildMeterPlaceAndAlarms(body);
}

// The hidden panel that gives the meter surfaces their left edge and size,
// the alarm pictures and the two flags they copy.
void TFormPowerMian::BuildMeterPlaceAndAlarms(QWidget* body) {
    constexpr int kRowTop = kReadoutRowTop;
    constexpr int kRowHeight = kReadoutRowHeight;
    PV1 = new QWidget(body);
    PV1->setObjectName(QStringLiteral("PV1"));
    // PV1 stays hidden; InitMeters reads only its left edge, width, height and parent. It lies
    // inside each border frame, which spans x 250 to 438.
    PV1->setGeometry(255, kRowTop + 12, 178, 62);
    PV1->hide();

    // The alarm pictures sit beside the current and power titles, 2 pixels below the tops of the
    // second and third rows, at y 100 and 192.
    AlarmCur = MakeImage(body, QStringLiteral("AlarmCur"), QStringLiteral("flag_blue"),
                         QRect(126, kRowTop + kRowHeight + 2, 20, 20));
    AlarmPow = MakeImage(body, QStringLiteral("AlarmPow"), QStringLiteral("flag_blue"),
                         QRect(126, kRowTop + 2 * kRowHeight + 2, 20, 20));
    FlagRed = MakeImage(body, QStringLiteral("FlagRed"), QStringLiteral("flag_red"),
                        QRect(0, 0, 20, 20), false);
    FlagBlue = MakeImage(body, QStringLiteral("FlagBlue"), QStringLiteral("flag_blue"),
                         QRect(0, 0, 20, 20), false);
}

void TFormPowerMian::BuildSupplyArea(QWidget* body) {
    constexpr int kLeft = kSupplyAreaLeft;
    auto* box = MakeFrame(body, QStringLiteral("GroupSupply"), QRect(kLeft - 4, 6, 360, 270));
    box->setFrameShadow(QFrame::Raised);

    MakeLabel(body, QStringLiteral("LabelPower"), QStringLiteral("Power Supply"),
              QRect(kLeft + 4, 10, 120, 16));
    ListBoxPower = new QComboBox(body);
    ListBoxPower->setObjectName(QStringLiteral("ListBoxPower"));
    ListBoxPower->setToolTip(QStringLiteral("Choose Power"));
    ListBoxPower->setGeometry(kLeft + 4, 28, 200, 24);

    // PowerOk and PowerError share one rectangle, and PowerError starts hidden.
    PowerOk = MakeImage(body, QStringLiteral("PowerOk"), QStringLiteral("link_ok"),
                        QRect(kLeft + 212, 20, 32, 32));
    PowerError = MakeImage(body, QStringLiteral("PowerError"), QStringLiteral("link_error"),
                           QRect(kLeft + 212, 20, 32, 32), false);

    MakeLabel(body, QStringLiteral("LabelMode"), QStringLiteral("Control"),
              QRect(kLeft + 4, 58, 120, 16));
    cbControl = new QComboBox(body);
    cbControl->setObjectName(QStringLiteral("cbControl"));
    cbControl->setToolTip(QStringLiteral("Setting type  for power"));
    // The items come from kControlItemTexts, so an item index is the index that ControlMode is
    // given.
    cbControl->addItems(voltiq::kControlItemTexts);
    cbControl->setGeometry(kLeft + 4, 76, 120, 24);

    BuildSwitches(body);
    BuildKnobs(body);
}

// The two switches with their lamps and state labels, and the hidden
// pictures they take their looks from.
void TFormPowerMian::BuildSwitches(QWidget* body) {
    constexpr int kLeft = kSupplyAreaLeft;
    MakeLabel(body, QStringLiteral("LabelPcTitle"), QStringLiteral("PC"),
              QRect(kLeft + 150, 58, 60, 14), Qt::AlignCenter);
    // The control switch starts with a pointing hand; the output switch's cursor is left for
    // ApplyControl to set.
    btnPowerControl = MakeImage(body, QStringLiteral("btnPowerControl"),
                                QStringLiteral("switch_off"), QRect(kLeft + 160, 74, 40, 60));
    btnPowerControl->setCursor(Qt::PointingHandCursor);
    ImageControl = MakeImage(body, QStringLiteral("ImageControl"), QStringLiteral("lamp_on"),
                             QRect(kLeft + 206, 92, 24, 24));
    // CurrentControl reads this label and LabelOnOff back to rebuild the mode, so their starting
    // texts are the starting mode.
    LabelControl = MakeLabel(body, QStringLiteral("LabelControl"), voltiq::kControlSelf,
                             QRect(kLeft + 150, 136, 60, 16), Qt::AlignCenter);

    MakeLabel(body, QStringLiteral("LabelOutTitle"), QStringLiteral("Output"),
              QRect(kLeft + 240, 58, 60, 14), Qt::AlignCenter);
    btnPowerSwitch = MakeImage(body, QStringLiteral("btnPowerSwitch"), QStringLiteral("switch_off"),
                               QRect(kLeft + 250, 74, 40, 60));
    ImageSwitch = MakeImage(body, QStringLiteral("ImageSwitch"), QStringLiteral("lamp_on"),
                            QRect(kLeft + 296, 92, 24, 24));
    LabelOnOff = MakeLabel(body, QStringLiteral("LabelOnOff"), voltiq::kOutputOff,
                           QRect(kLeft + 240, 136, 60, 16), Qt::AlignCenter);

    // These four hidden images are the sources that ApplyControl copies onto the switches and
    // lamps.
    PowerOn = MakeImage(body, QStringLiteral("PowerOn"), QStringLiteral("switch_on"),
                        QRect(0, 0, 40, 60), false);
    PowerOff = MakeImage(body, QStringLiteral("PowerOff"), QStringLiteral("switch_off"),
                         QRect(0, 0, 40, 60), false);
    ImageOn = MakeImage(body, QStringLiteral("ImageOn"), QStringLiteral("lamp_on"),
                        QRect(0, 0, 24, 24), false);
    ImageOff = MakeImage(body, QStringLiteral("ImageOff"), QStringLiteral("lamp_off"),
                         QRect(0, 0, 24, 24), false);
}

// The knobs, their captions at 0, 1/4, 1/2, 3/4 and all of the scale, and
// their value fields.
void TFormPowerMian::BuildKnobs(QWidget* body) {
    constexpr int kLeft = kSupplyAreaLeft;
    struct KnobPlace {
        QAbstractSlider** knob;
        const char* name;
        QLineEdit** value;
        const char* valueName;
        const char* valueText;
        const char* unit;
        // Points at a member array of five caption labels that UpdateKnobLabels writes.
        std::array<QLabel*, 5>* captions;
        const char* captionPrefix;
        int left;
    };
    const KnobPlace knobs[] = {
        {&KnobVol, "KnobVol", &VolValue, "VolValue", "   0.1", "V", &LabelVol, "LabelVol",
         kLeft + 8},
        {&KnobCur, "KnobCur", &CurValue, "CurValue", "     0", "A", &LabelCur, "LabelCur",
         kLeft + 182},
    };
    constexpr int kKnobTop = 168;
    constexpr int kKnobSize = 84;
    // Room for the longest setpoint text, "1000.0", in the default font.
    constexpr int kValueWidth = 52;
    for (const KnobPlace& k : knobs) {
        // cx is the knob's horizontal centre: for the voltage knob, 452 + 8 + 20 + 42 = 522.
        const int cx = k.left + 20 + kKnobSize / 2;
        QAbstractSlider* knob = CreateKnob(QString::fromLatin1(k.name), body);
        knob->setGeometry(k.left + 20, kKnobTop, kKnobSize, kKnobSize);
        // Both knobs start disabled.
        knob->setEnabled(false);
        *k.knob = knob;
        // The caption points go round the knob from lower left (0), over the top, to lower right
        // (full scale).
        const QPoint captionAt[5] = {{cx - 46, kKnobTop + 72},
                                     {cx - 62, kKnobTop + 14},
                                     {cx - 12, kKnobTop - 16},
                                     {cx + 38, kKnobTop + 14},
                                     {cx + 22, kKnobTop + 72}};
        // Names are the prefix plus a two-digit number from 01, as in LabelVol01 to LabelVol05.
        // Only the first caption starts with text; UpdateKnobLabels fills all five.
        for (int i = 0; i < 5; ++i) {
            (*k.captions)[static_cast<size_t>(i)] =
                MakeLabel(body,
                          QStringLiteral("%1%2")
                              .arg(QString::fromLatin1(k.captionPrefix))
                              .arg(i + 1, 2, 10, QLatin1Char('0')),
                          i == 0 ? QStringLiteral("0") : QString(),
                          QRect(captionAt[i], QSize(26, 14)), Qt::AlignCenter);
        }
        auto* value = new QLineEdit(QString::fromLatin1(k.valueText), body);
        value->setObjectName(QString::fromLatin1(k.valueName));
        // The field is read-only. The knob and keypad handlers write it, and its textChanged
        // drives the padding handlers.
        value->setReadOnly(true);
        value->setAlignment(Qt::AlignRight);
        // Centred under the knob: for the voltage knob, x = 522 - 26 = 496 and y = 168 + 84 + 4 =
        // 256.
        value->setGeometry(cx - kValueWidth / 2, kKnobTop + kKnobSize + 4, kValueWidth, 20);
        *k.value = value;
        MakeLabel(body, QStringLiteral("%1Unit").arg(QString::fromLatin1(k.valueName)),
                  QString::fromLatin1(k.unit),
                  QRect(cx + kValueWidth / 2 + 4, kKnobTop + kKnobSize + 4, 16, 20));
    }
}

void TFormPowerMian::BuildLowerPanel(QWidget* body) {
    constexpr int kTop = 286;
    constexpr int kChartHeight = 240;
    // The name ChartVol selects the voltage axes in CreateCurve; any other name gets the current
    // axes.
    ChartVol = CreateCurve(QStringLiteral("ChartVol"), QStringLiteral("Voltage Curve"), body);
    ChartVol->setGeometry(4, kTop, 268, kChartHeight);
    ChartCur = CreateCurve(QStringLiteral("ChartCur"), QStringLiteral("Current Curve"), body);
    ChartCur->setGeometry(276, kTop, 268, kChartHeight);

    constexpr int kLeft = 552;
    auto* box =
        MakeFrame(body, QStringLiteral("GroupKeypad"), QRect(kLeft - 4, kTop, 260, kChartHeight));
    box->setFrameShadow(QFrame::Raised);
    LabelValue = MakeLabel(body, QStringLiteral("LabelValue"), QStringLiteral("0"),
                           QRect(kLeft + 4, kTop + 6, 196, 30), Qt::AlignRight | Qt::AlignVCenter);
    LabelValue->setFrameShape(QFrame::Panel);
    LabelValue->setFrameShadow(QFrame::Sunken);
    QFont entry = font();
    entry.setPixelSize(20);
    entry.setBold(true);
    LabelValue->setFont(entry);
    LabelFlag = MakeLabel(body, QStringLiteral("LabelFlag"), QStringLiteral("V"),
                          QRect(kLeft + 206, kTop + 6, 40, 30), Qt::AlignCenter);
    LabelFlag->setFont(entry);
    LabelMax = MakeLabel(body, QStringLiteral("LabelMax"), QStringLiteral("Max"),
                         QRect(kLeft + 4, kTop + 38, 240, 16));

    // tag is what btnK7Click reads: the digit itself, 10 for the dot, and -1 for keys that have
    // their own handlers.
    struct Key {
        QAbstractButton** field;
        const char* name;
        const char* face;
        const char* hint;
        int tag;
    };
    // Laid out as four rows of five keys.
    const Key keys[] = {
        {&btnK[7], "btnK7", "7", "7", 7},
        {&btnK[8], "btnK8", "8", "8", 8},
        {&btnK[9], "btnK9", "9", "9", 9},
        {&btnVol, "btnVol", "V", "Vol", -1},
        {&btnmV, "btnmV", "mV", "#", -1},
        {&btnK[4], "btnK4", "4", "4", 4},
        {&btnK[5], "btnK5", "5", "5", 5},
        {&btnK[6], "btnK6", "6", "6", 6},
        {&BtnCur, "BtnCur", "A", "Cur", -1},
        {&btnmA, "btnmA", "mA", "", -1},
        {&btnK[1], "btnK1", "1", "1", 1},
        {&btnK[2], "btnK2", "2", "2", 2},
        {&btnK[3], "btnK3", "3", "3", 3},
        {&btnKMaxV, "btnKMaxV", "Max V", "Vol", -1},
        {&btnKMaxA, "btnKMaxA", "Max A", "Cur", -1},
        {&btnK[0], "btnK0", "0", "0", 0},
        {&btnKDot, "btnKDot", ".", "*", 10},
        {&btnKBack, "btnKBack", "Back", "Back", -1},
        {&btnKClear, "btnKClear", "Clear", "Clear", -1},
        {&btnKOk, "btnKOk", "OK", "Ok", -1},
    };
    constexpr int kKeyWidth = 46;
    constexpr int kKeyHeight = 38;
    for (size_t i = 0; i < std::size(keys); ++i) {
        const Key& k = keys[i];
        QAbstractButton* key =
            CreateKeypadKey(QString::fromLatin1(k.name), QString::fromLatin1(k.face),
                            QString::fromLatin1(k.hint), k.tag, body);
        // Position follows array order: index 13, Max V, has column 3 and row 2, giving x 552 + 4
        // + 3 × 50 = 706 and y 286 + 60 + 2 × 42 = 430.
        const int col = static_cast<int>(i % 5);
        const int row = static_cast<int>(i / 5);
        key->setGeometry(kLeft + 4 + col * (kKeyWidth + 4), kTop + 60 + row * (kKeyHeight + 4),
                         kKeyWidth, kKeyHeight);
        *k.field = key;
    }
    // OK is enabled again only through the SendSetpoints callback, when okHeld is true.
    for (QAbstractButton* key : {btnVol, BtnCur, btnKOk}) {
        key->setEnabled(false);
    }
}

void TFormPowerMian::BuildStatusBar() {
    StatusBar1 = new TStatusBar(centralWidget());
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    // The panel widths were made for a small status font; the current and
    // power limit panels hold "A:1000.0" and "W:1000.0" in it.
    QFont small = StatusBar1->font();
    small.setPixelSize(11);
    StatusBar1->setFont(small);
    struct Panel {
        int width;
        Qt::Alignment alignment;
        bool ownerDrawn;
        const char* text;
    };
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    // Panels are added in order, and each panel's text uses the index AddPanel returns; the sixth
    // panel is owner-drawn and starts blank.
    const Panel panels[] = {
        {150, left, false, "Power:"},      {60, left, false, "Add:"},
        {50, left, false, "V:"},           {60, left, false, "A:"},
        {60, left, false, "W:"},           {140, left, true, ""},
        {114, Qt::AlignCenter, false, ""}, {46, Qt::AlignCenter, false, ""},
    };
    for (const Panel& p : panels) {
        const int index = StatusBar1->AddPanel(p.width, p.alignment, p.ownerDrawn);
        StatusBar1->SetPanelText(index, QString::fromLatin1(p.text));
    }
    ImageRight = MakeImage(StatusBar1, QStringLiteral("ImageRight"), QStringLiteral("state_right"),
                           QRect(0, 0, 14, 14), false);
    ImageError = MakeImage(StatusBar1, QStringLiteral("ImageError"), QStringLiteral("state_error"),
                           QRect(0, 0, 14, 14), false);
    ImageStop = MakeImage(StatusBar1, QStringLiteral("ImageStop"), QStringLiteral("state_stop"),
                          QRect(0, 0, 14, 14), false);
}

void TFormPowerMian::BuildTrayMenu() {
    pmShuct = new QMenu(this);
    pmShuct->setObjectName(QStringLiteral("pmShuct"));
    // Actions are added in call order, so the separators fall between Show and Hide, the
    // communication items, About, and Quit.
    const auto item = [this](const char* name, const char* caption, bool enabled) {
        QAction* action = pmShuct->addAction(QString::fromLatin1(caption));
        action->setObjectName(QString::fromLatin1(name));
        action->setEnabled(enabled);
        return action;
    };
    // Only Show and About start enabled.
    Show1 = item("Show1", "Show", true);
    Hide1 = item("Hide1", "Hide", false);
    pmShuct->addSeparator()->setObjectName(QStringLiteral("N1"));
    Start = item("Start", "Start Communicate", false);
    Stop = item("Stop", "Stop Communicate", false);
    pmShuct->addSeparator()->setObjectName(QStringLiteral("N2"));
    About1 = item("About1", "About", true);
    pmShuct->addSeparator()->setObjectName(QStringLiteral("N3"));
    CloseMenu = item("CloseMenu", "Quit", false);
    OrvaneICON = MakeImage(this, QStringLiteral("OrvaneICON"), QStringLiteral("logo"),
                           QRect(0, 0, 32, 32), false);
}
