#pragma once

#include <QDialog>

// The small window that says "Saving... please wait..." while the rendered image is written; it shows itself.
class dialog_saving : public QDialog
{
    Q_OBJECT
public:
    explicit dialog_saving(QWidget* parent);
};
