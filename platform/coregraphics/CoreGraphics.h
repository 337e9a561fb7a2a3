// hxt::coregraphics: our stand-in for the platform's 2D drawing framework (Core Graphics),
// written over cairo (drawing, PDF writing), cairo-ft and FreeType (glyphs), poppler-glib
// (drawing pages of included PDF documents; loaded on first use), libpng, libjpeg, libtiff and giflib (decoding
// bitmaps) and libqpdf (repairing and rewriting the written PDF). Only what the engine's page
// output and the viewer need. Include this header for the whole family.
//
// Ownership and threads: see each class. In short, a context is used by one thread at a
// time; images, font faces and PDF documents are immutable, shared, and safe to draw from
// several contexts on several threads at once; the shared caches and the libraries that are
// not thread-safe (FreeType faces, poppler) are guarded inside this layer.
#pragma once

#include "platform/coregraphics/BitmapContext.h"
#include "platform/coregraphics/FontFace.h"
#include "platform/coregraphics/Gradient.h"
#include "platform/coregraphics/GraphicsContext.h"
#include "platform/coregraphics/GraphicsTypes.h"
#include "platform/coregraphics/Image.h"
#include "platform/coregraphics/Path.h"
#include "platform/coregraphics/PDFContext.h"
#include "platform/coregraphics/PDFDocument.h"
