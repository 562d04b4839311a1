// GoogleTest fixture for tests that need the process's OpenGL context.
#ifndef SURFQUERY_TESTS_GL_TEST_H
#define SURFQUERY_TESTS_GL_TEST_H

#include "gl_context.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

class GLTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sqtest::EnsureContext()) << "no X display: run under Xvfb";
        sqtest::ResetState();
    }
    void TearDown() override { sqtest::ResetState(); }
};

#endif
