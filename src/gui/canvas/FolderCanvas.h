#pragma once
// The open folder's children as tiles filling a fixed number of columns from the top left, with
// an add cell after the last child. A click selects, a double click opens a child folder, a drag
// reorders and the context menu removes; toolbox items, applications and children dropped on a
// cell go into the folder at that cell's index.

#include "editor/SettingsModel.h"

#include <QWidget>

#include <map>
#include <string>
#include <vector>

class QLabel;
class QScrollArea;

namespace corvane {

class EditorTile;

class FolderCanvas : public QWidget {
    Q_OBJECT
public:
    static inline const QString kHint = QStringLiteral(
        "中身は左上から順に並びます。右の一覧からドラッグで足し、ドラッグで並べ替えます。ダブルクリックでフォルダの中へ。");

    FolderCanvas(SettingsModel& model, int columns, double cell, QWidget* parent = nullptr);

    // Rows for n children: room for all of them and the add cell.
    static int rowCount(std::size_t children, int columns);

    int columns() const { return columns_; }
    double cell() const { return cell_; }
    // The ids of the children shown, in order.
    std::vector<std::string> shownChildren() const;
    EditorTile* tile(const std::string& controlId) const;
    // The cells (tiles, the add cell, then empty squares), by index.
    QWidget* cellWidget(int index) const;
    int cellCount() const;
    int addCellIndex() const;
    // The widget that takes drops.
    QWidget& grid() const { return *grid_; }
    QLabel& hint() const { return *hint_; }

    // A drop of a dragged item on cell `index`, as the grid hands it over on a later turn.
    bool performDrop(const DragPayload& payload, int index);

private:
    friend class FolderGrid;
    void rebuild();
    void updateSelection();
    // The cell under a point of the grid; none on the gaps and outside.
    std::optional<int> cellAt(QPointF position) const;

    SettingsModel& model_;
    int columns_;
    double cell_;
    QScrollArea* scroll_ = nullptr;
    QLabel* hint_ = nullptr;
    QWidget* grid_ = nullptr;
    std::vector<QWidget*> cells_;
    std::map<std::string, EditorTile*> tiles_;
    std::vector<std::string> children_;
};

} // namespace corvane
