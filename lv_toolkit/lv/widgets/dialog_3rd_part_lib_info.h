#pragma once

#include <QDialog>

class QVBoxLayout;

namespace lv {

// The credits dialog: the libraries the program uses, each with a description and an optional licence text.
class dialog_3rd_part_lib_info : public QDialog
{
    Q_OBJECT
public:
    explicit dialog_3rd_part_lib_info(QWidget* parent = nullptr);

    void add_library(const QString& name, const QString& description, const QString& notice_path = QString());

    QVBoxLayout* layout_ = nullptr;

public slots:
    int exec() override;
};

} // namespace lv
