// Build step: the hero band's globe scaled into its box and faded, in the raw layout the program reads in
// place from its resources (HeroPicture::prefaded). The same code as the program's, so the same pixels.
//   prefade_hero picture.jpg width height out.raw
#include "screens/sections/hero_picture.h"
#include "widgets/raw_image.h"

#include <QFile>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        std::fprintf(stderr, "usage: prefade_hero picture.jpg width height out.raw\n");
        return 2;
    }
    const QSize box(args[2].toInt(), args[3].toInt());
    const QImage picture = HeroPicture::load(args[1], box);
    if (picture.isNull()) {
        std::fprintf(stderr, "prefade_hero: cannot read %s\n", qPrintable(args[1]));
        return 1;
    }
    QFile out(args[4]);
    const QByteArray raw = RawImage::encode(HeroPicture::fade(picture, 0));
    if (!out.open(QIODevice::WriteOnly) || out.write(raw) != raw.size()) {
        std::fprintf(stderr, "prefade_hero: cannot write %s\n", qPrintable(args[4]));
        return 1;
    }
    return 0;
}
