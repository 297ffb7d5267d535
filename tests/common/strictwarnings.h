#pragma once
// Every Qt warning fails the test that runs, except the offscreen platform's notices of
// what it cannot do (it has no window manager). Every suite calls guardWarnings() as the
// first line of its initTestCase(); QTest::ignoreMessage still takes an expected warning.

namespace VelmoTest {
void guardWarnings();
}
