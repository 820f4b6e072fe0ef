#pragma once
// Small DXF drawings written as a CAD program writes them, for the drawing tests and the
// benchmarks: header, ENTITIES, EOF.
#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <iconv.h>

namespace fxtest {

inline QByteArray toGbk(const QString &text)
{
    const QByteArray in = text.toUtf8();
    iconv_t cd = iconv_open("GBK", "UTF-8");
    QByteArray out(in.size() * 2 + 8, '\0');
    char *ip = const_cast<char *>(in.constData());
    char *op = out.data();
    size_t il = size_t(in.size()), ol = size_t(out.size());
    iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    out.resize(out.size() - qsizetype(ol));
    return out;
}

// A small drawing written as a CAD program writes one: header, ENTITIES, EOF. Entities are
// given as (code, value) lines; text values are already in the file's encoding.
struct DxfWriter
{
    QByteArray eol = "\n";
    QByteArray out;
    int handle = 0x100;

    void pair(int code, const QByteArray &value)
    {
        out += QByteArray::number(code).rightJustified(3, ' ') + eol + value + eol;
    }
    void header(const QByteArray &version, const QByteArray &codePage = "ANSI_936")
    {
        pair(0, "SECTION");
        pair(2, "HEADER");
        pair(9, "$ACADVER");
        pair(1, version);
        pair(9, "$DWGCODEPAGE");
        pair(3, codePage);
        pair(9, "$HANDSEED");
        pair(5, "20000");
        pair(0, "ENDSEC");
        pair(0, "SECTION");
        pair(2, "ENTITIES");
    }
    // The head every entity starts with: its kind, a handle of its own, the owner, the layer and
    // the kind's subclass marker.
    void entity(const QByteArray &kind, const QByteArray &layer, const QByteArray &subclass)
    {
        pair(0, kind);
        pair(5, QByteArray::number(handle++, 16).toUpper());
        pair(330, "1F");
        pair(100, "AcDbEntity");
        pair(8, layer);
        pair(100, subclass);
    }
    // A point in the plane: x under the code, y under code + 10, z (0) under code + 20.
    void point(int code, double x, double y)
    {
        pair(code, QByteArray::number(x));
        pair(code + 10, QByteArray::number(y));
        pair(code + 20, "0.0");
    }
    void mtext(double x, double y, double height, const QByteArray &text, const QList<QByteArray> &pieces = {},
               int attach = 1)
    {
        entity("MTEXT", "STANDS", "AcDbMText");
        point(10, x, y);
        pair(40, QByteArray::number(height));
        pair(41, "0.0");
        pair(71, QByteArray::number(attach).rightJustified(6, ' '));
        for (const QByteArray &p : pieces)
            pair(3, p);
        pair(1, text);
        pair(7, "Standard");
    }
    void text(double x, double y, double height, const QByteArray &text)
    {
        entity("TEXT", "0", "AcDbText");
        point(10, x, y);
        pair(40, QByteArray::number(height));
        pair(1, text);
        pair(100, "AcDbText");
    }
    void line(double x1, double y1, double x2, double y2)
    {
        entity("LINE", "WALLS", "AcDbLine");
        point(10, x1, y1);
        point(11, x2, y2);
    }
    QByteArray finish()
    {
        pair(0, "ENDSEC");
        pair(0, "EOF");
        return out;
    }
};

// A hall plan: walls, the drawing number, and stands in GBK (UTF-8 from AC1021 on): A1, A2, A3,
// BA1, B1, C9 (already coloured), A5 twice, A6 as a TEXT without ";", A7.
inline QByteArray hallPlan(const QString &number, const QByteArray &version = "AC1015")
{
    DxfWriter w;
    w.header(version);
    auto enc = [&](const QString &s) { return version >= "AC1021" ? s.toUtf8() : toGbk(s); };
    w.line(0, 0, 10000, 0);
    w.mtext(100, 5000, 250, enc(number));
    w.mtext(1000, 1000, 100, enc(QStringLiteral("{\\fSimSun;展位(A1)}")));
    w.mtext(1200, 1000, 100, enc(QStringLiteral("{\\fSimSun;(A2)}")));
    w.mtext(1400, 1000, 100, enc(QStringLiteral("{\\fSimSun;;\\C5;(A3)}")));
    w.mtext(1600, 1000, 100, enc(QStringLiteral("{\\fSimSun;(BA1)}")));
    w.mtext(1800, 1000, 100, enc(QStringLiteral("{\\fSimSun;(B1)}")));
    w.mtext(2000, 1000, 100, enc(QStringLiteral("{\\fSimSun;;\\C1;(C9)}"))); // no booking: untouched
    w.mtext(2200, 1000, 100, enc(QStringLiteral("{\\fSimSun;左(A5)}")));
    w.mtext(2400, 1000, 100, enc(QStringLiteral("{\\fSimSun;右(A5)}")));  // two texts, one code
    w.text(2600, 1000, 100, enc(QStringLiteral("A6 (A6)X")));              // no ";", hall unknown
    w.mtext(2800, 1000, 100, enc(QStringLiteral("{\\fSimSun;(A7)}")));
    w.line(0, 0, 0, 10000);
    return w.finish();
}

// The Python with the independent DXF reader ezdxf, or empty when it is not installed.
inline QString pythonWithEzdxf()
{
    for (const QString &py : {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")}) {
        QProcess p;
        p.start(py, {QStringLiteral("-c"), QStringLiteral("import ezdxf")});
        if (p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
            return py;
    }
    return {};
}

// Runs a script with arguments; its standard output.
inline QByteArray runPython(const QString &py, const QString &script, const QStringList &args)
{
    QProcess p;
    p.start(py, QStringList{QStringLiteral("-c"), script} + args);
    if (!p.waitForFinished(60000))
        return {};
    if (p.exitCode() != 0)
        qWarning("%s", p.readAllStandardError().constData());
    return p.readAllStandardOutput();
}

} // namespace fxtest
