#pragma once
// The grid of ready-made symbols for a control's face: five titled groups, eight to a row,
// scrolling. A click hands the symbol's name to the owner, which stores it and closes the picker.

#include <QScrollArea>

#include <functional>
#include <map>
#include <string>

class QAbstractButton;

namespace corvane {

class IconPicker : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int kWidth = 330;
    static constexpr int kHeight = 380;
    static constexpr int kColumns = 8;
    static constexpr int kCell = 34;
    static constexpr int kSpacing = 6;       // between rows
    static constexpr int kColumnSpacing = 4;

    explicit IconPicker(std::function<void(const std::string&)> choose, QWidget* parent = nullptr);

    // The button of a symbol (tests); null for a name the picker does not offer.
    QAbstractButton* button(const std::string& name) const;
    int buttonCount() const { return static_cast<int>(buttons_.size()); }

private:
    std::function<void(const std::string&)> choose_;
    std::map<std::string, QAbstractButton*> buttons_;
};

} // namespace corvane
