#pragma once

#include "settings/Settings.h"

#include <QStatusBar>
#include <array>
#include <cstdint>

class QLabel;

// The main window's status bar: the settings at a glance in seven fixed fields
// and the file count with the total size; a double click asks for the options.
class MainStatusBar : public QStatusBar {
    Q_OBJECT

  public:
    enum Field {
        CompressionField,
        ScalingField,
        PaperField,
        OrientationField,
        StartupField,
        EnlargeField,
        KeepRatioField,
        FileCountField,
        FieldCount
    };

    explicit MainStatusBar(QWidget* parent = nullptr);

    QLabel* field(int field) const { return m_fields[static_cast<size_t>(field)]; }

    // Shows the settings' fields and the list's totals.
    void UpdateStatusBar(const Settings& settings, int fileCount, int64_t totalBytes);

  signals:
    void optionsRequested();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void setField(int field, const QString& text, bool grey,
                  Qt::Alignment alignment = Qt::AlignCenter);

    std::array<QLabel*, FieldCount> m_fields{};
};
