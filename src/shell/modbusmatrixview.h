// The Modbus tab's matrix: the last reply read in every value kind and byte arrangement at
// once, the cell of the lists' current setting marked, the cells that give a value the
// technician expects highlighted, and a click on a cell that the lists can read choosing it.
#pragma once

#include "modbus/modbusmatrix.h"

#include <QStringList>
#include <QWidget>

#include <string_view>
#include <vector>

class QLabel;
class QLineEdit;
class QTableWidget;

class ModbusMatrixView : public QWidget {
    Q_OBJECT
public:
    /// `formats` and `orders` are the texts of the format and byte-order lists, which the
    /// cells' hints name.
    ModbusMatrixView(QStringList formats, QStringList orders, QWidget *parent = nullptr);

    /// Shows every reading of a reply's data part; an empty part empties the table.
    void showData(std::string_view data, std::string_view decimalSeparator);
    /// Marks the cell that the format (1..7) and byte order (1..4) of the lists read.
    void setCurrent(int format, int order);

signals:
    /// A click chose a cell that the lists read with this format and byte order.
    void settingChosen(int format, int order);
    /// A line for the status bar.
    void message(const QString &text);

private:
    void cellClicked(int row, int column);
    void restyle();
    const divezor::MatrixCell *cellAt(int row, int column) const;

    QTableWidget *table_;
    QLineEdit *expected_;
    QLabel *matches_;
    std::vector<divezor::MatrixCell> cells_;
    QStringList formats_, orders_;
    int format_ = 1;
    int order_ = 1;
};
