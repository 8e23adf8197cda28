# Links OpenCV modules from Debian's split -dev packages (libopencv-core-dev, ...),
# which ship headers and libraries but not OpenCV's CMake package files.
#   zedra_link_opencv(<target> core imgproc ...)
find_path(ZEDRA_OPENCV_INCLUDE opencv2/core.hpp PATH_SUFFIXES opencv4 REQUIRED)
function(zedra_link_opencv target)
  foreach(module ${ARGN})
    find_library(ZEDRA_OPENCV_${module} opencv_${module} REQUIRED)
    target_link_libraries(${target} PRIVATE ${ZEDRA_OPENCV_${module}})
  endforeach()
  target_include_directories(${target} SYSTEM PRIVATE ${ZEDRA_OPENCV_INCLUDE})
endfunction()
