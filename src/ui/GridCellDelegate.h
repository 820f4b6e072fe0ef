#pragma once
#include <QStyledItemDelegate>

// The cell painter of every grid: a cell that holds one line of text is painted as the style
// paints an item, with its text laid out once (the style lays each text out four or five times,
// most of a large list's first paint). Any other cell (a check box, an icon, the focus frame, an
// open editor, text over more than one line) is painted by the style itself.
class GridCellDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
