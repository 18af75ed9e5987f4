#pragma once
#include <QWidget>

namespace xet {

// Shown while the windows are created; freed when the main window shows.
class TfrmSplash : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmSplash(QWidget *parent = nullptr);
    // Shows the window and paints it at once.
    void showNow();
};

} // namespace xet
