// A blurred level of a cube map: "_MainTex" read at the level "_Level" over a square of
// directions around the face quad's direction, "_Radius" texels ("_Texel" each, scaled by
// "_Scale") to every side, weighted towards the centre.
Shader "Hidden/CubeBlur" {
Properties {
	_MainTex ("", Cube) = "" {}
	_Level ("", Float) = 0
	_Texel ("", Float) = 0
	_Scale ("", Float) = 1
	_Radius ("", Float) = 3
}
SubShader {
	Pass {
		ZTest Always Cull Off ZWrite Off
		Program "vp" {
			SubProgram {
"#version 300 es
#ifdef VERTEX
in highp vec4 _glesVertex;
in highp vec3 _glesMultiTexCoord0;
uniform highp mat4 glstate_matrix_mvp;
out highp vec3 v_Direction;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    v_Direction = _glesMultiTexCoord0;
}
#endif

#ifdef FRAGMENT
precision highp float;
uniform highp samplerCube _MainTex;
uniform highp float _Level;
uniform highp float _Texel;
uniform highp float _Scale;
uniform highp float _Radius;
in highp vec3 v_Direction;
layout(location = 0) out highp vec4 o_Color;
void main()
{
    vec3 direction = normalize(v_Direction);
    vec3 side = normalize(cross(abs(direction.y) < 0.999 ? vec3(0.0, 1.0, 0.0) : vec3(1.0, 0.0, 0.0), direction));
    vec3 up = cross(direction, side);
    float step = 2.0 * _Texel * _Scale;
    int radius = int(_Radius);
    vec4 sum = vec4(0.0);
    float total = 0.0;
    for (int y = -radius; y <= radius; ++y)
    {
        for (int x = -radius; x <= radius; ++x)
        {
            float weight = 1.0 / (1.0 + float(x * x + y * y));
            vec3 offset = (side * float(x) + up * float(y)) * step;
            sum += textureLod(_MainTex, direction + offset, _Level) * weight;
            total += weight;
        }
    }
    o_Color = sum / total;
}
#endif
"
			}
		}
		Program "fp" { SubProgram { "" } }
	}
}
}
