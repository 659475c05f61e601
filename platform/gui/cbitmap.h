// A bitmap decoded from BMP data (24 bits per pixel, or 8 bits with a palette) or PNG data,
// fetched by a numeric resource ID through the loader that the embedding code installs.
// Reference counted: a new bitmap holds one reference; the last forget() frees it.
//
// For drawing above 100 % a bitmap is given its scaled images ahead of time (prepareScale): each
// is made once from the resource's 2x form (the id plus kHighDensityIdOffset) by area averaging,
// or from the 100 % pixels when there is no 2x form. The images of resources are kept for the
// process, those of one scale at a time, until releaseScaledImages: a panel opened again (or
// another instance's) finds them made.
#pragma once

#include "platform/gui/gui_types.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace gui {

class CDrawContext;

class CBitmap {
public:
    static constexpr int kHighDensityIdOffset = 1000;

    // Finds the BMP data of a resource; false when there is none. The data must outlive the call.
    using ResourceLoader = bool (*)(int resourceId, const unsigned char** data, std::size_t* size);
    static void setResourceLoader(ResourceLoader loader);

    // Loads the resource; a missing or undecodable one gives an empty bitmap (0 x 0).
    explicit CBitmap(int resourceId);
    // Decodes BMP data directly (with or without its 14-byte file header).
    CBitmap(const unsigned char* data, std::size_t size);
    // A blank bitmap of the given size, black.
    CBitmap(int width, int height);

    CBitmap(const CBitmap&) = delete;
    CBitmap& operator=(const CBitmap&) = delete;

    void remember() { ++referenceCount; }
    void forget(); // deletes the bitmap when the count reaches zero
    int getNbReference() const { return referenceCount; }
    // Bitmaps alive in the process, for leak checks.
    static int getInstanceCount();

    int getResourceId() const { return resourceId; }
    int getWidth() const { return width; }
    int getHeight() const { return height; }
    bool isLoaded() const { return width > 0 && height > 0; }
    const CPixel* getPixels() const { return pixels.data(); }
    CPixel* getPixels() { return pixels.data(); }

    // Makes the image for drawing at percent (a scale step), unless it exists; false when it
    // could not be made (the bitmap then draws nothing at that scale). Not for a drawing thread:
    // the editor calls it while it opens.
    bool prepareScale(int percent);
    // Drops the kept scaled images (those in use stay with their bitmaps).
    static void releaseScaledImages();

    // Opaque copy into dest of the bitmap area starting at offset, clipped to the context;
    // dest and offset in 100 % pixels, drawn at the context's scale from the prepared image.
    void draw(CDrawContext* context, const CRect& dest, const CPoint& offset = CPoint());

private:
    ~CBitmap();
    bool decode(const unsigned char* data, std::size_t size);

    int resourceId = -1;
    int width = 0;
    int height = 0;
    int referenceCount = 1;
    std::vector<CPixel> pixels; // rows top to bottom

    struct ScaledImage {
        int percent;
        int width;
        int height;
        std::shared_ptr<const std::vector<CPixel>> pixels;
    };
    std::vector<ScaledImage> scaled;
};

// Resamples a source image to a new size by area averaging: every target pixel is the mean of
// the source area it covers (a box filter exact for any ratio, upwards as well).
void resampleByArea(const CPixel* source, int sourceWidth, int sourceHeight, CPixel* target,
                    int targetWidth, int targetHeight);

} // namespace gui
