/*
 * Edits one row of the supply table. After construction the caller chooses add mode, which fills
 * in the first free address and default ratings, or modify mode, which shows the stored row
 * through ShowRecord. Changing current or voltage enables OK and recomputes power as voltage times
 * current; changing the address only enables OK. OK brings the fields into range and builds a row.
 * It then checks the uniqueness rules against the database through lookup callbacks, and inserts
 * or updates the row. Only a successful write closes the dialog with mrOk, and a modification also
 * stores the new address in Config.ini.
 */
#include "dialogs/registration/form_cfgtable.h"

#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "bridge/prompter.h"
#include "data/config_ini.h"
#include "data/data_moddul_ado.h"
#include "dialogs/dialog_parts.h"
#include "dialogs/registration/whole_number_spin_box.h"
#include "widgets/float_number_edit.h"

namespace dialogs::registration {

TFrmcfgtable::TFrmcfgtable(TDataModdulADO& db, TPrompter& prompter, QString programFolder,
                           QWidget* parent)
    : QDialog(parent), db_(db), prompter_(prompter), programFolder_(std::move(programFolder)) {
    setObjectName(QStringLiteral("Frmcfgtable"));
    setWindowTitle(QStringLiteral("Add/Modify"));
    BuildLayout();
    FormCreate();
}

void TFrmcfgtable::BuildLayout() {
    resize(443, 313);
    auto* outer = new QVBoxLayout(this);

    LabelTitle = dialogs::PlainLabel(QStringLiteral("Power Supply Parameters "),
                                     QStringLiteral("Label1"), this);
    QFont titleFont(QStringLiteral("Liberation Serif"));
    titleFont.setPixelSize(27);
    LabelTitle->setFont(titleFont);
    LabelTitle->setAlignment(Qt::AlignCenter);
    outer->addWidget(LabelTitle);

    auto* grid = new QGridLayout;
    EditID = new QLineEdit(this);
    EditID->setEnabled(false);
    EditName = new QLineEdit(this);
    // An address typed outside 0..255 is pulled to the nearer bound, so 300 becomes 255.
    EditAdd = new WholeNumberSpinBox(0, 255, WholeNumberSpinBox::OutOfRange::NearestBound, this);
    EditCurrent = new voltiq::FloatNumberEdit(this);
    EditCurrent->setToolTip(QStringLiteral("1.5A 3A 6A"));
    EditVoltage = new voltiq::FloatNumberEdit(this);
    EditVoltage->setToolTip(QStringLiteral("18V 36V 65V"));
    EditPower = new voltiq::FloatNumberEdit(this);
    // Power cannot be typed; UpdatePower derives it from voltage and current.
    EditPower->setEnabled(false);
    const std::pair<const char*, QWidget*> fields[] = {
        {"Power ID:", EditID},
        {"Power Name:", EditName},
        {"Power Address:", EditAdd},
        {"Max Current(A):", EditCurrent},
        {"Max Voltage(V):", EditVoltage},
        {"Max Power(W):", EditPower},
    };
    // names is indexed with the same row counter as fields, so both arrays must keep the same
    // order and length.
    const char* names[] = {"EditID",      "EditName",    "EditAdd",
                           "EditCurrent", "EditVoltage", "EditPower"};
    int row = 0;
    for (const auto& [label, field] : fields) {
        field->setObjectName(QString::fromLatin1(names[row]));
        grid->addWidget(dialogs::PlainLabel(QString::fromLatin1(label), {}, this), row, 0,
                        Qt::AlignRight);
        grid->addWidget(field, row, 1);
        ++row;
    }
    outer->addLayout(grid);

    const dialogs::OkCancel buttons =
        dialogs::AddOkCancel(outer, this, QStringLiteral("BitBtn1"), QStringLiteral("BitBtn2"));
    BitBtn1 = buttons.ok;
    BitBtn2 = buttons.cancel;

    connect(EditCurrent, &QLineEdit::textChanged, this, [this] { EditCurrentChange(); });
    connect(EditVoltage, &QLineEdit::textChanged, this, [this] { EditVoltageChange(); });
    connect(EditAdd, &QSpinBox::valueChanged, this, [this] { EditAddChange(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
}

void TFrmcfgtable::FormCreate() {
    // A new form starts in add mode. The caller then calls SetAddMode, and in modify mode also
    // ShowRecord, to fill the fields.
    addMode_ = true;
}

void TFrmcfgtable::SetAddMode(bool add) {
    addMode_ = add;
    if (!add) {
        return;
    }
    former_.reset();
    // The first free address also serves as the displayed ID. The preset ratings agree with each
    // other: 3 A at 36 V is the 108 W preset power.
    const int free = db_.FirstFreeAddress();
    EditID->setText(QString::number(free));
    EditAdd->setEnabled(true);
    EditAdd->setValue(free);  // 256, with every address taken, shows as 255
    EditName->clear();
    EditCurrent->SetValue(3);
    EditPower->SetValue(108);
    EditVoltage->SetValue(36);
}

void TFrmcfgtable::ShowRecord(const TPowerCfgRow& row) {
    EditID->setText(QString::number(row.ID));
    EditName->setText(row.PowerName);
    EditAdd->setValue(row.PowerAdd);
    // The address is read back from the spin box, so it is the in-range value, and 0..255 fits in
    // 8 bits. ModifySupply later uses it as the key of the stored row, even if the operator
    // changes the address.
    former_ =
        registration::FormerSupply{row.PowerName, static_cast<std::uint8_t>(EditAdd->value())};
    EditCurrent->SetValue(row.CurUp);
    EditPower->SetValue(row.PowerUp);
    EditVoltage->SetValue(row.VolCfg);
}

void TFrmcfgtable::UpdatePower() {
    EditPower->SetValue(EditVoltage->Value() * EditCurrent->Value());
}

void TFrmcfgtable::EditCurrentChange() {
    BitBtn1->setEnabled(true);
    UpdatePower();
}

void TFrmcfgtable::EditVoltageChange() {
    BitBtn1->setEnabled(true);
    UpdatePower();
}

void TFrmcfgtable::EditAddChange() {
    BitBtn1->setEnabled(true);
}

bool TFrmcfgtable::NameExists(const QString& name) {
    return db_.PowerNameExists(name);
}

bool TFrmcfgtable::AddressExists(std::uint8_t address) {
    return db_.PowerAddressExists(address);
}

void TFrmcfgtable::Refuse(const registration::Refusal& refusal) {
    // The warning leaves the dialog open. Focus moves to the field the refusal names, and any
    // other focus value leaves focus where it was.
    prompter_.MessageDlg(refusal.text, TMsgDlgType::Warning, mbYes);
    if (refusal.focus == registration::FocusField::Name) {
        EditName->setFocus();
    } else if (refusal.focus == registration::FocusField::Address) {
        EditAdd->setFocus();
    }
}

void TFrmcfgtable::ReportWriteFailure() {
    prompter_.MessageDlg(QStringLiteral("Failed to save the Power: ") + db_.WriteErrorText(),
                         TMsgDlgType::Error, mbOK);
}

void TFrmcfgtable::BitBtn1Click() {
    // A lookup that fails ends the handler in the application's error box;
    // the form stays open with the fields as typed.
    try {
        // Each value as its field shows it once brought into range, however
        // OK was pressed: Enter leaves no field. The power follows.
        EditAdd->interpretText();
        for (voltiq::FloatNumberEdit* field : {EditCurrent, EditVoltage}) {
            field->SetValue(field->Value());
        }
        const TPowerCfgRow row =
            registration::RowFromFields(EditName->text(), EditAdd->value(), EditCurrent->Value(),
                                        EditVoltage->Value(), EditPower->Value());
        const registration::SupplyLookups lookups{
            [this](const QString& name) { return NameExists(name); },
            [this](std::uint8_t address) { return AddressExists(address); }};
        // In modify mode the former name and address go to CheckSupply with the row; add mode
        // passes none.
        if (const auto refusal = registration::CheckSupply(
                EditName->text(), row, addMode_ ? std::nullopt : former_, lookups)) {
            Refuse(*refusal);
            return;
        }
        // A failed write has already been reported by AddSupply or ModifySupply, and the form
        // stays open for another try.
        const bool written = addMode_ ? AddSupply(row) : ModifySupply(row);
        if (written) {
            done(mrOk);
        }
    } catch (const data::DatabaseError& e) {
        prompter_.ShowError(e.text());
    }
}

void TFrmcfgtable::BitBtn2Click() {
    done(mrCancel);
}

bool TFrmcfgtable::AddSupply(const TPowerCfgRow& row) {
    if (!db_.InsertPowerCfg(row)) {
        ReportWriteFailure();
        return false;
    }
    return true;
}

bool TFrmcfgtable::ModifySupply(const TPowerCfgRow& row) {
    // If ShowRecord was never called, there is no former record, and the row's own address serves
    // as the key.
    const std::int32_t formerAddress = former_ ? former_->address : row.PowerAdd;
    if (!db_.UpdatePowerCfg(formerAddress, row)) {
        ReportWriteFailure();
        return false;
    }
    // The main window selects the supply at this address when it reloads its
    // list; only a row that was really moved may be pointed at.
    if (!data::ConfigIni(programFolder_).WritePowerAdd(row.PowerAdd)) {
        // A Config.ini failure is only reported: the row is already written, so true is still
        // returned and the form closes.
        dialogs::ReportConfigWriteFailure(prompter_);
    }
    return true;
}

}  // namespace dialogs::registration
