/*
 * Runs the serial settings dialog. The constructor builds three tabs (port and baud, address, and
 * poll interval) and an OK and Cancel row. The first show fills the tabs from Config.ini and the
 * running program while their signals are blocked. Choosing a port opens it once as a test and
 * enables OK only if the open succeeded; any other edit just enables OK. OK passes the fields
 * through CheckComSetting, writes them to Config.ini, stores the result, calls OnAccepted and
 * closes with mrOk. A refusal or a write failure keeps the dialog open.
 */
#include "dialogs/registration/form_com_setting.h"

#include <QComboBox>
#include <QFont>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "bridge/prompter.h"
#include "data/config_ini.h"
#include "data/data_moddul_ado.h"
#include "data/whole_number.h"
#include "dialogs/dialog_parts.h"
#include "dialogs/registration/whole_number_spin_box.h"
#include "platform/serial.h"

namespace dialogs::registration {

TFormComSetting::TFormComSetting(TDataModdulADO& db, TPrompter& prompter, ComSettingContext context,
                                 QWidget* parent)
    : QDialog(parent), db_(db), prompter_(prompter), context_(std::move(context)) {
    setObjectName(QStringLiteral("FormComSetting"));
    setWindowTitle(QStringLiteral("Setting ..."));
    QFont font(QStringLiteral("Liberation Serif"));
    font.setPixelSize(13);
    setFont(font);
    BuildLayout();
}

void TFormComSetting::BuildLayout() {
    resize(297, 223);
    auto* outer = new QVBoxLayout(this);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));

    Page1 = new QWidget(PageControl);
    Page1->setObjectName(QStringLiteral("Page1"));
    auto* comForm = new QFormLayout(Page1);
    cbCom = new QComboBox(Page1);
    cbCom->setObjectName(QStringLiteral("cbCom"));
    cbCom->setEditable(true);
    // Sixteen ready-made ports, COM1 to COM16; the box stays editable, so any other name can be
    // typed.
    for (int n = 1; n <= 16; ++n) {
        cbCom->addItem(QStringLiteral("COM%1").arg(n));
    }
    // The port starts empty, so unless Config.ini supplies one, OK refuses with the select-port
    // warning.
    cbCom->setCurrentIndex(-1);
    cbCom->setEditText(QString());
    cbBaud = new QComboBox(Page1);
    cbBaud->setObjectName(QStringLiteral("cbBaud"));
    cbBaud->setEditable(true);
    cbBaud->addItems({QStringLiteral("4800"), QStringLiteral("9600"), QStringLiteral("19200"),
                      QStringLiteral("38400")});
    // Index 3 preselects 38400.
    cbBaud->setCurrentIndex(3);
    Label5 = dialogs::PlainLabel(QStringLiteral("COM Port"), QStringLiteral("Label5"), Page1);
    Label2 = dialogs::PlainLabel(QStringLiteral("BaudRate"), QStringLiteral("Label2"), Page1);
    comForm->addRow(Label5, cbCom);
    comForm->addRow(Label2, cbBaud);
    PageControl->addTab(Page1, QStringLiteral("COM"));

    Page3 = new QWidget(PageControl);
    Page3->setObjectName(QStringLiteral("Page3"));
    auto* addressForm = new QFormLayout(Page3);
    // Out-of-range numbers stay as typed, so that OK can refuse them by name.
    Edit1 = new WholeNumberSpinBox(registration::kMinAddress, registration::kMaxAddress,
                                   WholeNumberSpinBox::OutOfRange::Kept, Page3);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Label7 = dialogs::PlainLabel(QStringLiteral("Address"), QStringLiteral("Label7"), Page3);
    addressForm->addRow(Label7, Edit1);
    PageControl->addTab(Page3, QStringLiteral("Address"));

    TabSheet1 = new QWidget(PageControl);
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    auto* otherForm = new QFormLayout(TabSheet1);
    seSave = new WholeNumberSpinBox(registration::kMinPollInterval, registration::kMaxPollInterval,
                                    WholeNumberSpinBox::OutOfRange::Kept, TabSheet1);
    seSave->setObjectName(QStringLiteral("seSave"));
    // The running interval is clamped into 200..1000, so the spin box starts inside its range; an
    // interval of 150 shows as 200.
    seSave->setValue(std::clamp(context_.pollInterval, registration::kMinPollInterval,
                                registration::kMaxPollInterval));
    Label3 = dialogs::PlainLabel(QStringLiteral("Poll interval (ms):"), QStringLiteral("Label3"),
                                 TabSheet1);
    otherForm->addRow(Label3, seSave);
    PageControl->addTab(TabSheet1, QStringLiteral("Other"));
    outer->addWidget(PageControl, 1);

    const dialogs::OkCancel buttons =
        dialogs::AddOkCancel(outer, this, QStringLiteral("btnOk"), QStringLiteral("btnClose"));
    btnOk = buttons.ok;
    btnClose = buttons.cancel;

    connect(cbCom, &QComboBox::currentTextChanged, this, [this] { cbComClick(); });
    connect(cbBaud, &QComboBox::currentTextChanged, this, [this] { cbBaudChange(); });
    connect(Edit1, &QSpinBox::valueChanged, this, [this] { Edit1Change(); });
    connect(seSave, &QSpinBox::valueChanged, this, [this] { seSaveChange(); });
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });
}

void TFormComSetting::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // FormShow runs on the first show only; later shows keep whatever the operator left in the
    // fields.
    if (!shown_) {
        shown_ = true;
        try {
            FormShow();
        } catch (const data::DatabaseError& e) {
            prompter_.ShowError(e.text());
        }
    }
}

void TFormComSetting::FormShow() {
    PageControl->setCurrentWidget(Page1);
    // OK stays disabled while the fields are filled and is enabled at the end. If a lookup throws
    // part way through, OK stays disabled.
    btnOk->setEnabled(false);
    {
        // Filling the fields is no choice of the operator: no port test.
        const QSignalBlocker com(cbCom);
        const QSignalBlocker baud(cbBaud);
        const QSignalBlocker address(Edit1);
        const QSignalBlocker interval(seSave);
        seSave->setValue(std::clamp(context_.pollInterval, registration::kMinPollInterval,
                                    registration::kMaxPollInterval));
        const data::ConfigIni config(context_.programFolder);
        // With no readable settings, the fields keep their defaults.
        if (const auto fields = config.ReadComSettingFields()) {
            cbCom->setEditText(fields->port);
            cbBaud->setEditText(fields->baud);
            Edit1->setValue(fields->powerAdd);
            // The supply the main window shows wins, when it is registered;
            // any other name keeps the stored address.
            if (!context_.supplyText.isEmpty() && db_.PowerNameExists(context_.supplyText)) {
                Edit1->setValue(db_.GetPowerAddress(context_.supplyText));
            }
        }
    }
    btnOk->setEnabled(true);
}

bool TFormComSetting::TestOpenPort() {
    const QString port = cbCom->currentText();
    bool opened = false;
    // A baud that is not a whole number counts as a failed open, and the port is not touched.
    if (data::ParseWholeNumber(cbBaud->currentText())) {
        const std::string path = "\\\\.\\" + port.toStdString();
        // A share mode of 0 asks for exclusive access, so the test fails while another program
        // holds the port. The handle is closed at once, which leaves the port free.
        const plat::HANDLE handle =
            plat::CreateFile(path.c_str(), plat::GENERIC_READ | plat::GENERIC_WRITE, 0, nullptr,
                             plat::OPEN_EXISTING, 0, nullptr);
        opened = handle != plat::INVALID_HANDLE_VALUE;
        if (opened) {
            plat::CloseHandle(handle);
        }
    }
    if (!opened) {
        prompter_.MessageDlg(registration::kFailedToOpen + port, TMsgDlgType::Error, mbOK);
    }
    return opened;
}

void TFormComSetting::cbComClick() {
    // This runs on currentTextChanged, so each change of the port text, typed or chosen, runs the
    // test and sets OK from its outcome.
    btnOk->setEnabled(TestOpenPort());
}

void TFormComSetting::cbBaudChange() {
    btnOk->setEnabled(true);
}

void TFormComSetting::Edit1Change() {
    btnOk->setEnabled(true);
}

void TFormComSetting::seSaveChange() {
    btnOk->setEnabled(true);
}

void TFormComSetting::btnOkClick() {
    // interpretText commits numbers typed but not yet taken by the spin boxes, so OK reads what
    // they show. Out-of-range values are kept, and CheckComSetting refuses them.
    Edit1->interpretText();
    seSave->interpretText();
    const registration::ComSettingEntry entry{cbCom->currentText(), cbBaud->currentText(),
                                              Edit1->value(), seSave->value()};
    const auto checked = registration::CheckComSetting(entry);
    if (const auto* refused = std::get_if<QString>(&checked)) {
        prompter_.MessageDlg(*refused, TMsgDlgType::Information, mbOK);
        return;
    }
    const auto& accepted = std::get<registration::ComSettingResult>(checked);
    // Nothing is handed on unless Config.ini took the values; after the failure box, the dialog
    // stays open.
    if (!data::ConfigIni(context_.programFolder).WriteComSettingFields(accepted.fields)) {
        dialogs::ReportConfigWriteFailure(prompter_);
        return;
    }
    // result_ is set before OnAccepted runs, so a handler can already read Result().
    result_ = accepted;
    if (OnAccepted) {
        OnAccepted(accepted);
    }
    prompter_.MessageDlg(registration::kSettingSuccessful, TMsgDlgType::Warning, mbOK);
    done(mrOk);
}

void TFormComSetting::btnCloseClick() {
    done(mrCancel);
}

}  // namespace dialogs::registration
