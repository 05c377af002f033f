"""Builds the pic2cgm module: CMake builds the repository's filter, the
tool's core and the module's native half (python/src), which is copied
into the package.

    /usr/bin/python3 -m venv --system-site-packages VENV
    VENV/bin/pip install --no-build-isolation ./python

The repository's sources are those around this folder (pip builds a local
folder where it is), or those PIC2CGM_SOURCE_DIR names. The CMake build is
made in setuptools' temporary folder, or in PIC2CGM_CMAKE_BUILD_DIR;
PIC2CGM_CMAKE_ARGS adds settings to it and PIC2CGM_BUILD_JOBS says how
many compilers run at once (default: the number of processors).
"""

import os
import shlex
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = Path(__file__).resolve().parent


def source_root() -> Path:
    """The repository whose sources are built."""
    given = os.environ.get("PIC2CGM_SOURCE_DIR")
    root = Path(given).resolve() if given else HERE.parent
    if not (root / "tool" / "picture_convert.h").is_file() or not (root / "CMakeLists.txt").is_file():
        raise SystemExit(
            f"pic2cgm: {root} holds no pic2cgm sources; set PIC2CGM_SOURCE_DIR to the repository"
        )
    return root


def pybind11_cmake_dir() -> str:
    """The CMake files of the pybind11 this interpreter imports."""
    import pybind11  # Debian python3-pybind11

    return pybind11.get_cmake_dir()


class CMakeBuild(build_ext):
    """Builds the native half with CMake instead of setuptools' compiler."""

    def build_extension(self, ext: Extension) -> None:
        root = source_root()
        build_dir = Path(os.environ.get("PIC2CGM_CMAKE_BUILD_DIR") or Path(self.build_temp) / "cmake").resolve()
        configure = [
            "cmake",
            "-S", str(root),
            "-B", str(build_dir),
            "-DCMAKE_BUILD_TYPE=Release",
            "-DPIC2CGM_BUILD_TESTS=OFF",
            "-DPIC2CGM_BUILD_BENCH=OFF",
            "-DPIC2CGM_BUILD_CLI=OFF",
            "-DPIC2CGM_BUILD_PYTHON=ON",
            "-DCMAKE_POSITION_INDEPENDENT_CODE=ON",
            f"-DPython_EXECUTABLE={sys.executable}",
            f"-DPYTHON_EXECUTABLE={sys.executable}",
            f"-Dpybind11_DIR={pybind11_cmake_dir()}",
        ] + shlex.split(os.environ.get("PIC2CGM_CMAKE_ARGS", ""))
        subprocess.check_call(configure)
        jobs = os.environ.get("PIC2CGM_BUILD_JOBS") or str(os.cpu_count() or 1)
        subprocess.check_call(["cmake", "--build", str(build_dir), "--target", "pic2cgm_native", "-j", jobs])
        built = sorted((build_dir / "python-module").glob("_native*.so"), key=lambda p: p.stat().st_mtime)
        if not built:
            raise SystemExit(f"pic2cgm: the build in {build_dir} made no module")
        target = Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built[-1], target)


setup(
    name="pic2cgm",
    version="1.0.0",
    description="PIC pictures to CGM, SVG, PDF and PNG through the pic2cgm filter",
    packages=["pic2cgm"],
    package_data={"pic2cgm": ["py.typed", "*.pyi"]},
    ext_modules=[Extension("pic2cgm._native", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    python_requires=">=3.9",
    zip_safe=False,
)
