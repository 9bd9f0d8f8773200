#pragma once
// The look of a fader or knob: a button with the current look's small picture and name; it
// opens a grid of every look offered for the kind, drawn with the pad's own artwork, with the
// current one outlined. Choosing a look stores its id in the control (also when it is the
// current look, so that an implicit default becomes explicit).

#include "editor/SettingsModel.h"
#include "model/PadConfig.h"
#include "model/PadStyle.h"

#include <QPushButton>
#include <QStringList>

#include <map>
#include <optional>
#include <string>

class QAbstractButton;
class QFont;

namespace corvane {

class Popover;

class StylePicker : public QPushButton {
    Q_OBJECT
public:
    static constexpr int kColumns = 4;
    static constexpr int kCellWidth = 76;
    static constexpr int kPreview = 56;
    static constexpr int kButtonPreview = 30;

    StylePicker(SettingsModel& model, PadConfig::Control control, QWidget* parent = nullptr);

    // The control as the inspector last read it.
    void setControl(PadConfig::Control control);
    std::optional<PadStyle> current() const { return PadStyle::resolved(control_); }
    QString currentName() const;

    void open();
    bool isOpen() const;
    Popover* popover() const { return popover_; }
    // The grid's cell of a look while open (tests); null otherwise.
    QAbstractButton* cell(const std::string& styleId) const;
    int cellCount() const { return static_cast<int>(cells_.size()); }

    // Draws a look as the pad shows it, in the frame a preview of side `side` takes.
    static void paintPreview(QPainter& painter, const QRectF& box, const PadStyle& style, double side);
    static QRectF previewFrame(const QRectF& box, const PadStyle& style, double side);
    // A look's name in at most two lines of `width`, broken between its words where they fit
    // (Japanese would otherwise break inside "オレンジ"); a longer one ends in an ellipsis.
    static QStringList nameLines(const QString& name, const QFont& font, int width);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void choose(const std::string& styleId);

    SettingsModel& model_;
    PadConfig::Control control_;
    // Where that control lies when the picker is made: a look chosen later still goes there.
    std::optional<SettingsModel::ControlRef> ref_;
    Popover* popover_ = nullptr;
    std::map<std::string, QAbstractButton*> cells_;
};

} // namespace corvane
