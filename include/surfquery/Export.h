// SURFQUERY_API: marks the classes and functions that the library exports.
// The library is built with hidden visibility, so everything it does not
// mark stays internal, in static and shared builds alike.
#ifndef SURFQUERY_EXPORT_H
#define SURFQUERY_EXPORT_H

#if defined(__GNUC__) || defined(__clang__)
#define SURFQUERY_API __attribute__((visibility("default")))
#else
#define SURFQUERY_API
#endif

#endif
