// Prints the rows of a grid's model as a table, page by page, reading rows
// from the model as it goes, with 2 mm margins on every side.
#pragma once

class QAbstractItemModel;
class QPrinter;

namespace dialogs::users {

// The model is fetched further as rows are needed. False when the printer
// could not be started.
bool PrintGrid(QAbstractItemModel& model, QPrinter& printer);

}  // namespace dialogs::users
