"""Writes a zip archive of files with fixed times and modes and no extra
fields, so that the same files give the same archive wherever and whenever
they were copied: python3 write_zip.py ZIP FOLDER NAME... (NAME relative to
FOLDER, stored in the given order)."""
import os
import sys
import zipfile


def main():
    zip_path, folder, names = sys.argv[1], sys.argv[2], sys.argv[3:]
    with zipfile.ZipFile(zip_path, "w") as archive:
        for name in names:
            info = zipfile.ZipInfo(name, date_time=(2026, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 3  # Unix, so that the mode below counts
            info.external_attr = 0o100644 << 16
            with open(os.path.join(folder, name), "rb") as source:
                archive.writestr(info, source.read())


if __name__ == "__main__":
    main()
