// One level of a cube map copied into a face: "_MainTex" read at the level "_Level" (a
// fraction blends two levels) along the face quad's direction.
Shader "Hidden/CubeCopy" {
Properties {
	_MainTex ("", Cube) = "" {}
	_Level ("", Float) = 0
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
in highp vec3 v_Direction;
layout(location = 0) out highp vec4 o_Color;
void main()
{
    o_Color = textureLod(_MainTex, v_Direction, _Level);
}
#endif
"
			}
		}
		Program "fp" { SubProgram { "" } }
	}
}
}
