/*
 * Caches header section sizes by caption, so a refilled grid's captions are measured once per text
 * and its row numbers once per digit count. sectionSizeFromContents hands a section to Qt when
 * there is no model, a sort indicator is shown, or the caption has its own font, icon or size
 * hint. Otherwise it looks the size up in m_sizes, or measures it and stores it there. event
 * empties that cache on a font or style change and then has every section laid out again.
 */
#include "ui/MeasuredHeader.h"

#include <QEvent>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTableView>

MeasuredHeader::MeasuredHeader(Qt::Orientation orientation, QWidget *parent) : QHeaderView(orientation, parent)
{
    setSectionsClickable(true);
    setHighlightSections(false);
}

QSize MeasuredHeader::sectionSizeFromContents(int logicalIndex) const
{
    const QAbstractItemModel *m = model();
    const auto plain = [&] {
        for (int role : {Qt::FontRole, Qt::DecorationRole, Qt::SizeHintRole})
            if (m->headerData(logicalIndex, orientation(), role).isValid())
                return false;
        return true;
    };
    if (!m || isSortIndicatorShown() || !plain())
        return QHeaderView::sectionSizeFromContents(logicalIndex);
    const QVariant caption = m->headerData(logicalIndex, orientation(), Qt::DisplayRole);
    QString key = caption.toString();
    // A number is known by its length alone; the key cannot be taken for a caption's text.
    if (caption.typeId() == QMetaType::Int || caption.typeId() == QMetaType::LongLong)
        key = QStringLiteral("\x01%1").arg(key.size());
    const auto known = m_sizes.constFind(key);
    if (known != m_sizes.cend())
        return *known;
    const QSize size = measure(caption.toString());
    m_sizes.insert(key, size);
    return size;
}

QSize MeasuredHeader::measure(const QString &caption) const
{
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    opt.text = caption;
    opt.fontMetrics = fontMetrics();
    return style()->sizeFromContents(QStyle::CT_HeaderSection, &opt, QSize(), this);
}

bool MeasuredHeader::event(QEvent *event)
{
    const bool remeasure = event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange;
    if (remeasure)
        m_sizes.clear();
    const bool used = QHeaderView::event(event);
    // Qt keeps the header's own size until a section's caption changes.
    if (remeasure && count() > 0)
        headerDataChanged(orientation(), 0, count() - 1);
    return used;
}

void useMeasuredHeaders(QTableView *view)
{
    view->setHorizontalHeader(new MeasuredHeader(Qt::Horizontal, view));
    view->setVerticalHeader(new MeasuredHeader(Qt::Vertical, view));
}
