@echo off
rem Runs every test program of the kit (programs.txt), each with a JUnit
rem file of its own in results\, then writes report.txt: a line per test,
rem passed, failed, or skipped with the reason. Exits 1 when anything failed.
rem Plain cmd: nothing to install. Run it from a cmd window, as an
rem administrator and as a standard user (README.md).
rem
rem No delayed expansion: it would eat a "!" in the kit's path, and Wine's
rem cmd expands neither !name:~a,b! nor !name! in a for /f file set. Each
rem program runs in a subroutine instead, whose lines are read afresh, and no
rem block holds a path, so a ")" in one (C:\Program Files (x86)\...) is safe.
setlocal EnableExtensions DisableDelayedExpansion
for %%i in ("%~dp0.") do set "kit=%%~fi"
set "results=%kit%\results"
set "work=%kit%\work"
set "report=%kit%\report.txt"
if not exist "%kit%\programs.txt" goto :incomplete
if exist "%results%" rmdir /s /q "%results%"
if exist "%work%" rmdir /s /q "%work%"
if exist "%report%" del /q "%report%"
mkdir "%results%"
mkdir "%work%"

rem What the test programs read: the kit's folder (the programs' paths),
rem whether this runs elevated, and a junction made here (mklink /J) to an
rem empty folder beside it.
set "VONTARA_KIT_DIR=%kit%"
set "limit=600"
if defined VONTARA_KIT_TIME_LIMIT set "limit=%VONTARA_KIT_TIME_LIMIT%"
set "VONTARA_KIT_ELEVATED=0"
"%kit%\tests\kit_elevation.exe"
if errorlevel 1 if not errorlevel 2 set "VONTARA_KIT_ELEVATED=1"
mkdir "%work%\junction-target"
set "VONTARA_KIT_JUNCTION="
mklink /J "%work%\junction" "%work%\junction-target" >nul 2>&1
if exist "%work%\junction" set "VONTARA_KIT_JUNCTION=%work%\junction"
echo run-tests: elevated=%VONTARA_KIT_ELEVATED% junction=%VONTARA_KIT_JUNCTION%

for /f "usebackq tokens=1,2" %%a in ("%kit%\programs.txt") do call :run_program "%%a" "%%b"

"%kit%\tests\kit_report.exe" "%kit%\programs.txt" "%results%" "%report%" %VONTARA_KIT_ELEVATED%
if errorlevel 1 goto :failed
echo run-tests: nothing failed; the report is %report%
exit /b 0
:failed
echo run-tests: see the report, %report%
exit /b 1

:incomplete
echo run-tests: no programs.txt beside run-tests.cmd 1>&2
exit /b 2

rem :run_program NAME PATH: runs the program in work\ through kit_run, which
rem stops it after "limit" seconds (600, or VONTARA_KIT_TIME_LIMIT; cmd has
rem no time-out of its own) and
rem writes its exit code, or why there is none, into results\NAME.exit; its
rem output goes to results\NAME.log.
:run_program
echo run-tests: %~1
pushd "%work%"
"%kit%\tests\kit_run.exe" %limit% "%results%\%~1.exit" "%kit%\%~2" "--gtest_output=xml:%results%\%~1.xml" >"%results%\%~1.log" 2>&1
popd
goto :eof
