/*
 * Paints grid cells through a short path when a cell is plain one-line text. It checks the option
 * for anything the style must draw itself (check box, icon, focus, an open editor, a line
 * separator, a style-sheet style). It lays the text out once with layOutOneLine, then draws the
 * item panel and the text itself. Text that wraps, or is wider than the cell, and every other cell
 * fall back to QStyledItemDelegate::paint, which also does the eliding.
 */
#include "ui/GridCellDelegate.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>

namespace {

// Lays the text out on one line of the given width; false when it does not fit there.
bool layOutOneLine(QTextLayout &layout, int width)
{
    layout.beginLayout();
    QTextLine line = layout.createLine();
    bool fits = false;
    if (line.isValid()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, 0));
        // Wrapped text leaves a second line; unwrapped text wider than the cell is elided.
        fits = !layout.createLine().isValid() && line.naturalTextWidth() <= width;
    }
    layout.endLayout();
    return fits;
}

} // namespace

void GridCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget *widget = opt.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    // A style-sheet style draws items its own way, so its cells always take the base path.
    const bool plain = !(opt.features & (QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDecoration))
        && !(opt.state & (QStyle::State_HasFocus | QStyle::State_Editing))
        && opt.decorationPosition == QStyleOptionViewItem::Left && !opt.text.contains(QChar::LineSeparator)
        && !style->inherits("QStyleSheetStyle");
    if (!plain) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }

    // The text's rectangle and pen, as the style sets them for an item without check or icon.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect textRect = opt.rect.adjusted(margin, 0, -margin, 0);
    QTextOption textOption;
    textOption.setWrapMode(opt.features & QStyleOptionViewItem::WrapText ? QTextOption::WordWrap : QTextOption::ManualWrap);
    textOption.setTextDirection(opt.direction);
    textOption.setAlignment(QStyle::visualAlignment(opt.direction, opt.displayAlignment));
    QTextLayout layout(opt.text, opt.font);
    layout.setTextOption(textOption);
    // Empty text skips the fit test and gets only the panel. Example: text 150 pixels wide in a
    // 120-pixel textRect fails the test and goes to the base class, which elides it.
    if (!opt.text.isEmpty() && !layOutOneLine(layout, textRect.width())) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }

    // Saving and restoring keeps this cell's clip and pen from reaching the next cell painted.
    painter->save();
    painter->setClipRect(opt.rect);
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);
    if (!opt.text.isEmpty()) {
        // Disabled items use the Disabled colours, enabled items in an inactive window the
        // Inactive ones; selected cells take HighlightedText.
        QPalette::ColorGroup group = opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
        if (group == QPalette::Normal && !(opt.state & QStyle::State_Active))
            group = QPalette::Inactive;
        painter->setPen(opt.palette.color(group, opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        // Only the vertical position is taken from the aligned rectangle; the horizontal alignment
        // is already in the text option.
        const QRect placed = QStyle::alignedRect(Qt::LayoutDirectionAuto, opt.displayAlignment,
                                                 layout.boundingRect().size().toSize(), textRect);
        layout.draw(painter, QPointF(textRect.x(), placed.top()));
    }
    painter->restore();
}
