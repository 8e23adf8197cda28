#!/usr/bin/env bash
# Installs what is missing, builds and runs every test. The threaded parts of the
# camera library (streaming, the camera's threads, options that restart them,
# auto exposure, the pipeline's band workers, the application's stitching and
# focus-fusion workers, the Ethernet, PCIe and GenTL transports, the lens controller) and the simulated devices' frame
# stream, shared scene, USB bus and UVC streaming, and the real USB, V4L2 and hidraw
# back-ends against the umockdev bridges also run under the thread and address
# sanitizers, as do the library's unload and exit with its threads running and the
# second library; the application's threaded tests (stitching and focus-fusion views,
# the camera layer, the measurement manager) run under the address sanitizer.
# ZEDRA_SANITIZERS=0 skips that pass. Then every fuzz target is built and run for a
# few seconds (scripts/fuzz.sh; ZEDRA_FUZZ=0 skips it).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs="${ZEDRA_JOBS:-$(nproc)}"
bash scripts/build.sh default
export QT_QPA_PLATFORM=offscreen

if [ "${ZEDRA_SANITIZERS:-1}" != 0 ]; then
  threaded_programs=(test_sdk_stream test_sdk_balance test_sdk_iolines test_sdk_presets test_sdk_threads test_sdk_options test_sdk_geometry test_sdk_autoexpo test_sdk_pipeline test_sdk_models
                     test_imagepro test_sim test_sim_scene)
  threaded_tests='^(StreamTest|IoLines|Presets|FrontPool|UsbFrameTransfer|ThreadsTest|OptionStreamTest|GeometryStream|AeControl|SceneLoop|PlEngine|PlFramePath|PlToneStages|PlDetailStages|WindowStreaming|StitchCanvas|StitchTest|EdfTest|FrameStream|SceneSharing)\.'
  # The Ethernet transport's manager, channel and receive threads.
  threaded_programs+=(test_sdk_gige test_sdk_gigemodel)
  threaded_tests+='|^(Gige[A-Za-z]*|Loss/GigeLossTest|Mtu/GigePayloadTest)\.'
  # The PCIe transport's probe and read threads.
  threaded_programs+=(test_sdk_pcie)
  threaded_tests+='|^(PciMngrTest|PciCameraTest|PcieTest)\.'
  # The GenTL back end's manager thread and the simulated producer's stream threads.
  threaded_programs+=(test_sdk_gentl)
  threaded_tests+='|^GentlTest\.'
  # The stand-alone ST4 port's lock (connect and guide from several threads).
  threaded_programs+=(test_sdk_st4)
  threaded_tests+='|^St4Port\.'
  # The lens controller's thread against the simulated lens and its reports.
  threaded_programs+=(test_sdk_lens)
  threaded_tests+='|^Lens\.'
  # The simulated USB bus: a device's own thread telling the host of data.
  threaded_programs+=(test_platform)
  threaded_tests+='|^UsbHub\.'
  # The library's background threads when a host unloads it or exits with it loaded.
  threaded_programs+=(test_sdk_lifetime)
  threaded_tests+='|^LibraryLifetime\.'
  # A simulated camera streaming while its process exits, and the probe host:
  # every simulated camera kind opened, streamed and closed through the
  # exported interface, the Ethernet one with command loss (short form).
  threaded_programs+=(test_sim_exit zedra-probe zedrasim zedra_sim_gentl)
  threaded_tests+='|^(SimExit\.|ProbeHost$)'
  # The UVC capture layer's streaming thread.
  threaded_programs+=(test_sim_uvc)
  threaded_tests+='|^UvcLayer\.'
  # The V4L2 back-end's streaming thread and the hidraw back-end, against the umockdev bridges.
  threaded_programs+=(test_umockdev)
  threaded_tests+='|^(V4l2Backend|HidrawBackend)\.'
  # The libusb back-end's event thread, the udev tree's watch and the usbfs bridge (umockdev).
  threaded_programs+=(test_platform_usbfs)
  threaded_tests+='|^Usbfs\.'
  # The second library: its cameras' threads, recording and decoding.
  threaded_programs+=(test_zedranam)
  threaded_tests+='|^(MjpegDecoder|SimCamera|SimCameraLifecycle|SimCameraList|VideoWriter)\.'
  # Automatic exposure over hundreds of frames of the rendered slide: under a
  # sanitizer each frame renders so slowly that it runs past its time-out; its
  # threads are the ones the other tests run, so it runs in the plain suite only.
  san_excluded='^SimCamera\.AutoExposureBringsThePictureToItsTarget$'
  # The application's threaded tests (the asan preset builds the application).
  app_programs=(qt_app_view_tst_processingviews qt_app_camera_tst_librarycamera qt_app_camera_tst_simcamera
                qt_app_camera_tst_uvccamera qt_app_camera_tst_secondcamera qt_app_camera_tst_darkfield
                qt_app_measure_tst_manager)
  for preset in tsan asan; do
    programs=("${threaded_programs[@]}") tests="$threaded_tests"
    if [ "$preset" = asan ]; then
      programs+=("${app_programs[@]}")
      tests+="|^($(IFS='|'; echo "${app_programs[*]}"))\$"
    fi
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs" --target "${programs[@]}"
    ctest --preset "$preset" -j "$jobs" -R "$tests" -E "$san_excluded"
  done
fi

if [ "${ZEDRA_FUZZ:-1}" != 0 ]; then
  bash scripts/fuzz.sh 5
fi

# The whole suite last, so its summary closes the run.
ctest --preset default -j "$jobs"
