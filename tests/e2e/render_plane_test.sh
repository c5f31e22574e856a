#!/usr/bin/env bash
# The plane z = 0 through a closed mesh: p shows the grey plane grid and the red contour.
source "$(dirname "$0")/lib.sh"

# A unit sphere of 32 x 16 facets: the display cube maps it onto radius 1.5, so its equator, on
# the plane z = 0 at distance 10 from the eye, is a circle of 255 pixels around the centre.
awk 'BEGIN {
  nu = 32; nv = 16; pi = atan2(0, -1)
  printf "OFF\n%d %d 0\n", nu * (nv - 1) + 2, 2 * nu * (nv - 1)
  print "0 0 1"
  for (j = 1; j < nv; j++)
    for (i = 0; i < nu; i++)
      printf "%.6f %.6f %.6f\n", sin(pi * j / nv) * cos(2 * pi * i / nu),
        sin(pi * j / nv) * sin(2 * pi * i / nu), cos(pi * j / nv)
  print "0 0 -1"
  south = nu * (nv - 1) + 1
  for (i = 0; i < nu; i++) {
    k = (i + 1) % nu
    printf "3 0 %d %d\n", 1 + i, 1 + k
    printf "3 %d %d %d\n", south, 1 + (nv - 2) * nu + k, 1 + (nv - 2) * nu + i
  }
  for (j = 1; j < nv - 1; j++)
    for (i = 0; i < nu; i++) {
      k = (i + 1) % nu; a = 1 + (j - 1) * nu
      printf "3 %d %d %d\n3 %d %d %d\n", a + i, a + nu + i, a + nu + k, a + i, a + nu + k, a + k
    }
}' >"$E2E_WORK/sphere.off"

start_viewer sphere.off
wait_line "Range: (-1.500000, -1.500000, -1.500000) to (1.500000, 1.500000, 1.500000)"
wait_first_frame
expect_pixel_count FF0000 0 0 0 800 600 -eq 0

key p
wait_line "Pressed key: 112 (only valid for ascii keys)"
# The contour, five pixels wide, where the circle crosses the axes.
for spot in "645 290" "135 290" "390 35" "390 545"; do
  expect_pixel_count FF0000 0 $spot 20 20 -ge 30
done
expect_pixel_count FF0000 0 0 0 800 600 -ge 4000
# Nothing red inside the circle but the contour: the plane grid is grey.
expect_pixel_count FF0000 0 250 150 300 300 -eq 0
# Grid lines every 0.75, 128 pixels apart at this distance, spanning the window.
expect_pixel_count 808080 1 520 0 16 600 -ge 300
expect_pixel_count 808080 1 0 165 800 16 -ge 300

key p
expect_pixel_count FF0000 0 0 0 800 600 -eq 0
expect_pixel_count 808080 1 0 0 800 600 -eq 0

key Escape
expect_exit 0
