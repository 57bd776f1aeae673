// A program that links what duzere-cli links (Qt Core and Gui, libjpeg, zlib)
// and does nothing: its run time is the floor of any run of duzere-cli, paid
// before the first file is looked at.

#include <QCoreApplication>
#include <QImage>

#include <jpeglib.h>
#include <zlib.h>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    // Never true: the calls only keep the libraries linked.
    if (argc > 1000) {
        jpeg_compress_struct compress{};
        jpeg_std_error(compress.err = nullptr);
        std::printf("%s %d\n", zlibVersion(), QImage(1, 1, QImage::Format_RGB32).width());
    }
    return 0;
}
