// A loaded image: the 1x picture and, when the archive has "name@2x.png", the 2x one.
#pragma once

#include <QImage>

struct TImageInfo {
    QImage image;
    QImage image2x;
    int width = 0; // in device-independent pixels
    int height = 0;
};
