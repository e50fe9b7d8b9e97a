# Yoga, React Native's flexbox layout, compiled from the pinned react-native package that scripts/deps
# installs into bundle/node_modules: the very sources the stations' bundles were laid out with on phones.
set(YOGA_ROOT ${PROJECT_SOURCE_DIR}/bundle/node_modules/react-native/ReactCommon/yoga)
if(NOT EXISTS ${YOGA_ROOT}/yoga/Yoga.h)
  message(FATAL_ERROR "Yoga's sources are not in ${YOGA_ROOT}: run scripts/deps, which installs the lobby's npm "
                      "packages (npm ci in bundle/)")
endif()
file(GLOB_RECURSE YOGA_SOURCES CONFIGURE_DEPENDS ${YOGA_ROOT}/yoga/*.cpp)
add_library(yoga STATIC ${YOGA_SOURCES})
target_include_directories(yoga SYSTEM PUBLIC ${YOGA_ROOT})
# Not our code: its warnings are its authors' to mend.
target_compile_options(yoga PRIVATE -w)
