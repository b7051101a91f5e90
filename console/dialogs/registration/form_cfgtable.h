// "Add/Modify": the form in which one supply is registered or changed. It
// guards the two uniqueness rules of the supply table (one name, one address
// per supply) and writes the row itself; it closes with mrOk only when the
// row was written.
#pragma once

#include <QDialog>
#include <QString>
#include <optional>

#include "data/records.h"
#include "dialogs/registration/power_cfg_rules.h"
#include "dialogs/registration/whole_number_spin_box.h"

class QLabel;
class QLineEdit;
class QPushButton;
class TDataModdulADO;
class TPrompter;

namespace voltiq {
class FloatNumberEdit;
}

namespace dialogs::registration {

class TFrmcfgtable : public QDialog {
    Q_OBJECT

public:
    // `programFolder` holds Config.ini, whose Power_Add a modification sets.
    TFrmcfgtable(TDataModdulADO& db, TPrompter& prompter, QString programFolder,
                 QWidget* parent = nullptr);

    void FormCreate();
    // Add mode fills the fields for a new supply; raises the database's
    // error when the free address cannot be looked up.
    void SetAddMode(bool add);
    void ShowRecord(const TPowerCfgRow& row);

    void EditCurrentChange();
    void EditVoltageChange();
    void EditAddChange();
    void BitBtn1Click();
    void BitBtn2Click();

    bool AddSupply(const TPowerCfgRow& row);
    bool ModifySupply(const TPowerCfgRow& row);
    bool NameExists(const QString& name);
    bool AddressExists(std::uint8_t address);

    bool AddMode() const { return addMode_; }

    QLabel* LabelTitle = nullptr;
    QLineEdit* EditID = nullptr;
    QLineEdit* EditName = nullptr;
    WholeNumberSpinBox* EditAdd = nullptr;
    voltiq::FloatNumberEdit* EditCurrent = nullptr;
    voltiq::FloatNumberEdit* EditVoltage = nullptr;
    voltiq::FloatNumberEdit* EditPower = nullptr;
    QPushButton* BitBtn1 = nullptr;  // OK
    QPushButton* BitBtn2 = nullptr;  // Cancel

private:
    void BuildLayout();
    void UpdatePower();
    void Refuse(const registration::Refusal& refusal);
    // A write the database refused: the form stays open and says why.
    void ReportWriteFailure();

    TDataModdulADO& db_;
    TPrompter& prompter_;
    QString programFolder_;
    bool addMode_ = true;
    std::optional<registration::FormerSupply> former_;
};

}  // namespace dialogs::registration
