#!/bin/sh
# Stands in for Windows' attrib in a cross build on Linux, whose file systems keep no Windows file
# attributes (see cmake/Plugin.cmake); the Windows installer sets them on the installed bundle.
exit 0
