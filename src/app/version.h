#ifndef QOR_APP_VERSION_H_
#define QOR_APP_VERSION_H_

namespace qor {

// The version every program of the suite gives for --version, set once by the build from the
// project's version, so that the programs of one build never disagree.
#ifndef QOR_VERSION
#error "QOR_VERSION comes from the build (project version in CMakeLists.txt)"
#endif
inline constexpr const char* kQorVersion = QOR_VERSION;

}  // namespace qor

#endif  // QOR_APP_VERSION_H_
