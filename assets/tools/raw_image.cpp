// Build step: a picture decoded into the raw layout the program reads in place from its resources
// (RawImage::fromResource), by the same decoder the program would use, so the same pixels.
//   raw_image picture.png out.raw
#include "widgets/raw_image.h"

#include <QFile>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: raw_image picture.png out.raw\n");
        return 2;
    }
    const QImage picture(QString::fromLocal8Bit(argv[1]));
    if (picture.isNull()) {
        std::fprintf(stderr, "raw_image: cannot read %s\n", argv[1]);
        return 1;
    }
    QFile out(QString::fromLocal8Bit(argv[2]));
    const QByteArray raw = RawImage::encode(picture);
    if (!out.open(QIODevice::WriteOnly) || out.write(raw) != raw.size()) {
        std::fprintf(stderr, "raw_image: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
