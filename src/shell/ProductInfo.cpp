/*
 * Supplies the product title and draws the program icon once at four square sizes. The icon is
 * cached in a function-local static, so later calls return the same icon.
 */
#include "shell/ProductInfo.h"

#include <QFont>
#include <QPainter>
#include <QPixmap>

QString productTitle()
{
    return QStringLiteral("展会管理系统");
}

QIcon programIcon()
{
    static QIcon icon;
    // A non-null icon means the pixmaps were added on an earlier call.
    if (!icon.isNull())
        return icon;
    // Drawn once: a blue tile with the character for "exhibition".
    for (int size : {16, 32, 48, 64}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x1f, 0x4e, 0x9c));
        p.drawRoundedRect(QRectF(0.5, 0.5, size - 1, size - 1), size / 6.0, size / 6.0);
        QFont f;
        f.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("SimHei")});
        // For size 32, the glyph is int(32 * 0.7) = 22 pixels high and each corner radius is 32 /
        // 6 ≈ 5.33.
        f.setPixelSize(int(size * 0.7));
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QStringLiteral("展"));
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}
