// Build-time helper: typesets the agreement text (Eula.txt) into Eula.pdf.
#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>
#include <QTextStream>
#include <cstdio>

// Turns a plain text file into an A4 PDF by way of HTML: each non-blank line becomes a title,
// product line, heading or paragraph, and QTextDocument lays out the result. It returns 2 for a
// wrong argument count and 1 when the input cannot be opened.
int main(int argc, char **argv)
{
    // Must come before the application object, which picks its platform plugin when constructed;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: EulaPdfWriter Eula.txt Eula.pdf\n");
        return 2;
    }
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const QStringList lines = QTextStream(&in).readAll().split(QLatin1Char('\n'));
    // First line: title; second: product line; then paragraphs; a short line
    // starting with a digit and a dot is a section heading.
    QString html = QStringLiteral("<html><body style=\"font-family:'Nimbus Sans','DejaVu Sans'; font-size:10pt;\">");
    for (int i = 0; i < lines.size(); ++i) {
        // Escaping keeps characters such as < and & literal in the HTML. It also lengthens the
        // line, so an & counts as five characters in the heading test below.
        const QString line = lines.at(i).trimmed().toHtmlEscaped();
        if (line.isEmpty())
            continue;
        // Blank lines still advance i, so the title has to be on the very first line.
        if (i == 0)
            html += QStringLiteral("<h1 style=\"font-size:16pt; color:#144fa8;\">%1</h1>").arg(line);
        else if (i == 1)
            html += QStringLiteral("<p style=\"color:#555;\">%1</p>").arg(line);
        else if (line.size() < 60 && line.at(0).isDigit() && line.contains(QLatin1Char('.')))
            html += QStringLiteral("<h2 style=\"font-size:12pt; margin-top:12pt;\">%1</h2>").arg(line);
        else
            html += QStringLiteral("<p>%1</p>").arg(line);
    }
    html += QStringLiteral("</body></html>");

    QPdfWriter pdf(QString::fromLocal8Bit(argv[2]));
    pdf.setTitle(QStringLiteral("End-User License Agreement"));
    pdf.setCreator(QStringLiteral("Dravine Software Ltd."));
    // Page size and margins must be set before print, which breaks the text into pages.
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
    QTextDocument doc;
    doc.setHtml(html);
    doc.print(&pdf);
    return 0;
}
