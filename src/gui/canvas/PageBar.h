#pragma once
// Under the device frame: one button per page of the selected scene, numbered by position (the
// page's name is the button's tooltip), the selected page's tinted, and a button that adds an
// empty page.

#include <QWidget>

#include <string>
#include <vector>

class QHBoxLayout;
class QPushButton;
class QToolButton;

namespace corvane {

class SettingsModel;

class PageBar : public QWidget {
    Q_OBJECT
public:
    static inline const QString kAddHelp = QStringLiteral("空のページを足す");

    explicit PageBar(SettingsModel& model, QWidget* parent = nullptr);

    // The page buttons shown, in page order.
    std::vector<QPushButton*> pageButtons() const;
    QToolButton* addButton() const { return add_; }
    // Whether the button of page `index` is tinted as the selected one.
    bool isCurrent(std::size_t index) const;

private:
    void rebuild();
    void choose(std::size_t index);

    SettingsModel& model_;
    QHBoxLayout* row_ = nullptr;
    std::vector<QPushButton*> buttons_;
    std::vector<std::string> pageIds_;
    std::vector<bool> current_;
    QToolButton* add_ = nullptr;
};

} // namespace corvane
